#pragma once

#include "base/owned.h"

#include <webkit2/webkit2.h>

// Holders for the engine's boxed types, beside the GLib ones in base/owned.h;
// kept in the adapter's folder, the only one that sees the engine.
namespace owned {

using SessionState = Boxed<WebKitWebViewSessionState, webkit_web_view_session_state_unref>;
using UserScript = Boxed<WebKitUserScript, webkit_user_script_unref>;
using ContentFilter = Boxed<WebKitUserContentFilter, webkit_user_content_filter_unref>;
using ScriptDialog = Boxed<WebKitScriptDialog, webkit_script_dialog_unref>;
using FeatureList = Boxed<WebKitFeatureList, webkit_feature_list_unref>;
using MemorySettings = Boxed<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;
using NavigationAction = Boxed<WebKitNavigationAction, webkit_navigation_action_free>;
using SecurityOrigin = Boxed<WebKitSecurityOrigin, webkit_security_origin_unref>;

}  // namespace owned

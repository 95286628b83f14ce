#pragma once

#include "browser_control/browser_control.h"

#include <sigc++/signal.h>
#include <webkit2/webkit2.h>

// The page's context menu: the engine's items in Russian, whatever its own
// translation lacks, and the browser's own find, print and source items.
namespace context_menu {

void attach_to_view(WebKitWebView* view);

// Raised when the user chooses one of the browser's own items in the view's
// menu.
sigc::signal<void, BrowserControl::Command>& chosen(WebKitWebView* view);

// The Russian caption of an engine item, or null for one whose caption is
// the page's own (a spelling suggestion) or that has none.
const char* russian_label(WebKitContextMenuAction action);

}  // namespace context_menu

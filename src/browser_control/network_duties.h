#pragma once

#include <webkit2/webkit2.h>

// What a browser does around fetching that the engine leaves to its host.
namespace network_duties {

// Once, for the shared context.
void attach_to_context(WebKitWebContext* context);
// For every view, tab or separate window.
void attach_to_view(WebKitWebView* view);

}  // namespace network_duties

#pragma once

#include <webkit2/webkit2.h>

#include <string>

struct PageState;

// What a browser does around fetching that the engine leaves to its host.
namespace network_duties {

// Once, for the shared context.
void attach_to_context(WebKitWebContext* context);
// For every view, tab or separate window.
void attach_to_view(WebKitWebView* view);
void load_changed(PageState& state, WebKitLoadEvent event);

// Shows our page for the failed load of `address`, saying why it failed.
void show_load_error(WebKitWebView* view, const std::string& address, const GError* error);

// Call just before loading `address` for the user. Until it is in, the page
// being left may not navigate the view elsewhere on its own: the user's load
// wins. The browser's own pages (talvira:...) open only so, from the view's
// history, or on a reload.
void user_loads(WebKitWebView* view, const std::string& address);
// Call as the user stops the view's load: it is not to go again.
void user_stops(WebKitWebView* view);

}  // namespace network_duties

#pragma once

#include <webkit2/webkit2.h>

#include <string>

// What a browser does around fetching that the engine leaves to its host.
namespace network_duties {

// Once, for the shared context.
void attach_to_context(WebKitWebContext* context);
// For every view, tab or separate window.
void attach_to_view(WebKitWebView* view);

// The browser's own pages (talvira:...) open only when the browser itself
// loads them, in the view's history, or on a reload: call this just before
// loading `address` for the user.
void expect_own_page(WebKitWebView* view, const std::string& address);

}  // namespace network_duties

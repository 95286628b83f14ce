#pragma once

// engine/windows/: what holds a page: its own window, its bars, the window a view is in.

#include <webkit2/webkit2.h>

// A separate browser window for a page's new-window request that no tab took:
// it shows the page with its title as caption, opens further windows of its
// own, and closes itself when the page calls window.close().
namespace page_window {

// Returns the new view for WebKit's "create" handler; the window owns it and
// destroys itself with it.
WebKitWebView* open_for(WebKitWebView* requester);

}  // namespace page_window

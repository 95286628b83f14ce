#pragma once

#include <webkit2/webkit2.h>

#include <string>

struct PageState;

// Where the tab may be sent, and what a response becomes: the user's loads
// win over the page's own navigation, our own talvira: pages stay out of
// the web's reach, logins in addresses never reach the engine, other
// programs' addresses go to the desktop, a middle click opens a window,
// and a response is shown, saved or shown as text.
namespace navigation_policy {

void attach_to_view(WebKitWebView* view);
void load_changed(PageState& state, WebKitLoadEvent event);

// Call just before loading `address` for the user. Until it is in, the page
// being left may not navigate the view elsewhere on its own: the user's load
// wins. The browser's own pages (talvira:...) open only so, from the view's
// history, or on a reload.
void user_loads(WebKitWebView* view, const std::string& address);
// Call as the user stops the view's load: it is not to go again.
void user_stops(WebKitWebView* view);

// Whether `a` and `b` are one address, however written.
bool same_address(const std::string& a, const std::string& b);

}  // namespace navigation_policy

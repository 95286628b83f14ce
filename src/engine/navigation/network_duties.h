#pragma once

// engine/navigation/: loading: our pages in place of failed ones, https first, what fetching needs of its host.

#include <webkit2/webkit2.h>

#include <functional>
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

// Whether the view has gone on to another load than `address` since. (A
// load that replaced one not yet begun starts with no address.)
bool moved_on_from(WebKitWebView* view, const std::string& address);

// Calls `then` with the hosts the engine keeps to https (HSTS) once its
// network process answers, which is after it has taken all asked of it
// before; not where the view has gone, or moved on from `address`.
void ask_network_process(WebKitWebView* view, const std::string& address,
                         std::function<void(GList* kept_to_https)> then);

// Call just before loading `address` for the user. Until it is in, the page
// being left may not navigate the view elsewhere on its own: the user's load
// wins. The browser's own pages (talvira:...) open only so, from the view's
// history, or on a reload.
void user_loads(WebKitWebView* view, const std::string& address);
// Call as the user stops the view's load: it is not to go again.
void user_stops(WebKitWebView* view);

}  // namespace network_duties

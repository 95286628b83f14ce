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

// The scheme of `uri`, empty for none.
std::string scheme_of(const std::string& uri);

// Whether the view has gone on to another load than `address` since. (A
// load that replaced one not yet begun starts with no address.)
bool moved_on_from(WebKitWebView* view, const std::string& address);

// Calls `then` with the hosts the engine keeps to https (HSTS) once its
// network process answers, which is after it has taken all asked of it
// before; not where the view has gone, or moved on from `address`.
void ask_network_process(WebKitWebView* view, const std::string& address,
                         std::function<void(GList* kept_to_https)> then);

}  // namespace network_duties

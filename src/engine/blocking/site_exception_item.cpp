// The page's menu item «Не блокировать на этом сайте»: the user's exception
// for the page's site, on or off, and the page again as it now should be.
#include "engine/blocking/blocker.h"

#include "engine/navigation/error_pages.h"
#include "site/rules.h"

namespace content_blocker {

namespace {

constexpr const char* no_blocking_label = "Не блокировать на этом сайте";

void on_no_blocking(GSimpleAction*, GVariant*, gpointer data)
{
  auto* view = WEBKIT_WEB_VIEW(data);
  const std::string uri = uri_of(view);
  site::Exceptions& exceptions = site::for_run().content_blocking;
  if (exceptions.covers(uri))
    exceptions.remove(uri);
  else
    exceptions.add(uri);
  if (PageState* state = state_of(view))
    follow_site(*state);
  // Once the menu is gone; the page comes again as it now should be.
  g_idle_add(
      [](gpointer v) -> gboolean {
        const owned::Object<WebKitWebView> held(WEBKIT_WEB_VIEW(v));
        webkit_web_view_reload(held.get());
        return G_SOURCE_REMOVE;
      },
      owned::ref(view).release());
}

}  // namespace

void add_menu_item(WebKitWebView* view, WebKitContextMenu* menu)
{
  const std::string uri = uri_of(view);
  if (blocker().filters.empty() || !is_site(uri) || error_pages::showing(view))
    return;
  const owned::Object<GSimpleAction> action(g_simple_action_new_stateful(
      "talvira-no-blocking", nullptr, g_variant_new_boolean(site::for_run().content_blocking.covers(uri))));
  // The action dies with the menu, and its handler with the view.
  g_signal_connect_object(action.get(), "activate", G_CALLBACK(on_no_blocking), view, GConnectFlags(0));
  webkit_context_menu_append(
      menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), no_blocking_label, nullptr));
}

}  // namespace content_blocker

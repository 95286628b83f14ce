/*
 * Keeps one list of views per key as data on their shared content manager, so a manager's set-up
 * runs once per key and the list is freed with the manager.
 */
#include "engine/web_process/content_sharers.h"

#include <algorithm>

namespace content_sharers {

Views& join(WebKitWebView* view, const char* key,
            const std::function<void(WebKitUserContentManager*, Views*)>& first)
{
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  auto* views = static_cast<Views*>(g_object_get_data(G_OBJECT(manager), key));
  if (!views) {
    views = new Views;
    g_object_set_data_full(G_OBJECT(manager), key, views, [](gpointer p) { delete static_cast<Views*>(p); });
    // `first` gets the list still empty, as the joining view is added after it; it may keep the
    // pointer.
    first(manager, views);
  }
  views->push_back(view);
  // The manager may outlive the view (a popup's opener keeps it).
  g_object_weak_ref(G_OBJECT(view), [](gpointer data, GObject* gone) {
    auto* list = static_cast<Views*>(data);
    list->erase(std::remove(list->begin(), list->end(), reinterpret_cast<WebKitWebView*>(gone)), list->end());
  }, views);
  return *views;
}

}  // namespace content_sharers

/*
 * Injects a watcher script into the pages of a content manager and carries its reports back.
 * watch() joins the view to the manager's list and, the first time for that handler name, adds the
 * wrapped script and connects on_message with a Listener. A tell() in a page then reaches
 * on_message, which hands the text and the sharing views to `heard`. A report names no view, so
 * pages_at() finds the views from a top address.
 */
#include "engine/web_process/page_scripts.h"

#include "engine/core/engine_owned.h"
#include "site/site.h"
#include "base/owned.h"

namespace page_scripts {
namespace {

constexpr const char* world = "talvira";

std::string script_around(const char* handler, const char* body)
{
  // `handler` is pasted in after a dot, so it must be a valid JavaScript property name. Reading
  // the address of a top page of another origin throws; the last of ancestorOrigins, the
  // outermost, then stands in.
  return std::string(R"JS(
(function () {
  function top_address() {
    try { return window.top.location.href; } catch (e) {}
    const origins = location.ancestorOrigins;
    return origins && origins.length ? origins[origins.length - 1] : location.href;
  }
  function tell(text) {
    try {
      window.webkit.messageHandlers.)JS") + handler + R"JS(.postMessage(text);
    } catch (e) {}
  }
)JS" + body + R"JS(})();
)JS";
}

struct Listener {
  Heard heard;
  const content_sharers::Views* sharers;
};

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
  const auto* listener = static_cast<const Listener*>(data);
  listener->heard(owned::take(jsc_value_to_string(webkit_javascript_result_get_js_value(result))),
                  *listener->sharers);
}

std::string uri_of(WebKitWebView* view)
{
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

}  // namespace

void watch(WebKitWebView* view, const char* handler, const char* body, Heard heard)
{
  // The handler's name is also the list's key: a second call with it on the same manager only adds
  // the view, and its `body` and `heard` go unused.
  content_sharers::join(view, handler, [=](WebKitUserContentManager* manager, content_sharers::Views* sharers) {
    const owned::UserScript script(webkit_user_script_new_for_world(
        script_around(handler, body).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
    webkit_user_content_manager_register_script_message_handler_in_world(manager, handler, world);
    // The listener goes with the manager's handler.
    g_signal_connect_data(manager, (std::string("script-message-received::") + handler).c_str(),
                          G_CALLBACK(on_message), new Listener{heard, sharers},
                          [](gpointer data, GClosure*) { delete static_cast<Listener*>(data); }, GConnectFlags(0));
  });
}

std::vector<WebKitWebView*> pages_at(const content_sharers::Views& sharers, const std::string& top)
{
  std::vector<WebKitWebView*> pages;
  for (WebKitWebView* view : sharers)
    if (uri_of(view) == top)
      pages.push_back(view);
  // Adds one view at most, and none after an exact match: with views at origins B, A, A and a top
  // of A, only the second is taken.
  for (WebKitWebView* view : sharers)
    if (pages.empty() && site::origin_of(uri_of(view)) == site::origin_of(top))
      pages.push_back(view);
  return pages;
}

}  // namespace page_scripts

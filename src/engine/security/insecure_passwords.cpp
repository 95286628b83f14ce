#include "engine/security/insecure_passwords.h"

#include "browser_control/connection_security.h"
#include "engine/core/page_bars.h"
#include "engine/page/content_sharers.h"
#include "site/site.h"
#include "base/owned.h"

#include <string>
#include <vector>

namespace insecure_passwords {
namespace {

constexpr const char* handler = "talviraPasswordFocus";
// A world of our own: the page can neither see the listener nor forge its
// reports, nor fool it with prototypes of its own.
constexpr const char* world = "talvira";

// Reports "FRAME-ADDRESS TOP-ADDRESS" for the first password field of a
// document to get the focus.
constexpr const char* watch_script = R"JS(
(function () {
  let told = false;
  function top_address() {
    try { return window.top.location.href; } catch (e) {}
    const origins = location.ancestorOrigins;
    return origins && origins.length ? origins[origins.length - 1] : location.href;
  }
  document.addEventListener('focusin', function (event) {
    const field = event.target;
    if (told || !(field instanceof HTMLInputElement) || field.type !== 'password')
      return;
    told = true;
    try {
      window.webkit.messageHandlers.talviraPasswordFocus.postMessage(location.href + ' ' + top_address());
    } catch (e) {}
  }, true);
})();
)JS";

std::string uri_of(WebKitWebView* view)
{
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
  const std::string report = owned::take(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
  const size_t space = report.find(' ');
  if (space == std::string::npos)
    return;
  const std::string frame = report.substr(0, space), top = report.substr(space + 1);
  // The field's own document decides: that is where the form sends from.
  if (lock_for(frame, false, 0, false, false) != ConnectionSecurity::Lock::insecure)
    return;
  // The page that holds the field; a frame of another origin may only tell
  // the top page's origin.
  const auto& sharers = *static_cast<content_sharers::Views*>(data);
  std::vector<WebKitWebView*> targets;
  for (WebKitWebView* view : sharers)
    if (uri_of(view) == top)
      targets.push_back(view);
  for (WebKitWebView* view : sharers)
    if (targets.empty() && site::origin_of(uri_of(view)) == site::origin_of(top))
      targets.push_back(view);
  for (WebKitWebView* view : targets)
    page_bars::notice(view, notice_name, notice_text);
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  content_sharers::join(view, handler, [](WebKitUserContentManager* manager, content_sharers::Views* sharers) {
    WebKitUserScript* script =
        webkit_user_script_new_for_world(watch_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_in_world(manager, handler, world);
    g_signal_connect(manager, "script-message-received::talviraPasswordFocus", G_CALLBACK(on_report), sharers);
  });
}

}  // namespace insecure_passwords

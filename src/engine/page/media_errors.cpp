#include "engine/page/media_errors.h"

#include "engine/page/content_sharers.h"
#include "engine/core/engine_owned.h"
#include "engine/core/page_state.h"
#include "site/site.h"

#include <glib.h>
#include <glibmm/miscutils.h>

#include <cstdlib>
#include <string>

namespace media_errors {
namespace {

constexpr const char* handler = "talviraMediaError";
// A world of our own: the page can neither see the listener nor forge its reports.
constexpr const char* world = "talvira";

// Reports "CODE VIDEO TOP-ADDRESS" once for each element and source that
// failed. A list of <source>s that all failed raises no error on the
// element, only on its last source.
constexpr const char* watch_script = R"JS(
(function () {
  const reported = new WeakMap();
  function top_address() {
    try { return window.top.location.href; } catch (e) {}
    const origins = location.ancestorOrigins;
    return origins && origins.length ? origins[origins.length - 1] : location.href;
  }
  function report(media, code) {
    const source = media.currentSrc || media.src || '';
    if (reported.get(media) === source)
      return;
    reported.set(media, source);
    try {
      window.webkit.messageHandlers.talviraMediaError.postMessage(
        code + ' ' + (media instanceof HTMLVideoElement ? 1 : 0) + ' ' + top_address());
    } catch (e) {}
  }
  window.addEventListener('error', function (event) {
    const target = event.target;
    if (target instanceof HTMLMediaElement && target.error) {
      report(target, target.error.code);
    } else if (target instanceof HTMLSourceElement && target.parentElement instanceof HTMLMediaElement) {
      let next = target.nextElementSibling;
      while (next && !(next instanceof HTMLSourceElement))
        next = next.nextElementSibling;
      if (!next && !target.parentElement.hasAttribute('src'))
        report(target.parentElement, 4);
    }
  }, true);
})();
)JS";


// The manager hears the reports of every view that shares it.
using Sharers = content_sharers::Views;

std::string uri_of(WebKitWebView* view)
{
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
  const std::string report = owned::take(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
  char* rest = nullptr;
  const long code = std::strtol(report.c_str(), &rest, 10);
  const bool video = rest && std::strtol(rest, &rest, 10) == 1;
  const std::string top = rest && *rest == ' ' ? rest + 1 : "";
  const std::string line = status_line(static_cast<int>(code), video, missing_codec_packages());
  if (line.empty())
    return;
  // The page that shows the failed element; a frame's own page may only
  // tell its origin.
  const auto* sharers = static_cast<Sharers*>(data);
  std::vector<WebKitWebView*> targets;
  for (WebKitWebView* view : *sharers)
    if (uri_of(view) == top)
      targets.push_back(view);
  for (WebKitWebView* view : *sharers)
    if (targets.empty() && site::origin_of(uri_of(view)) == site::origin_of(top))
      targets.push_back(view);
  for (WebKitWebView* view : targets)
    page_state::of(view).media_failed.emit(line);
}

void watch(WebKitWebView* view)
{
  content_sharers::join(view, handler, [](WebKitUserContentManager* manager, Sharers* sharers) {
    const owned::UserScript script(
        webkit_user_script_new_for_world(watch_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
    webkit_user_content_manager_register_script_message_handler_in_world(manager, handler, world);
    g_signal_connect(manager, "script-message-received::talviraMediaError", G_CALLBACK(on_report), sharers);
  });
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  watch(view);
}

std::vector<std::string> missing_codec_packages()
{
  // A plugin of each package stands for it: the decoders of H.264, AAC and
  // HEVC, and the parsers media source streams need.
  static const struct {
    const char* plugin;
    const char* package;
  } codecs[] = {
      {"libgstlibav.so", "gstreamer1.0-libav"},
      {"libgstvideoparsersbad.so", "gstreamer1.0-plugins-bad"},
  };
  std::vector<std::string> missing;
  for (const auto& codec : codecs) {
    const std::string path = Glib::build_filename(TALVIRA_GST_PLUGIN_DIR, codec.plugin);
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
      missing.push_back(codec.package);
  }
  return missing;
}

std::string status_line(int code, bool video, const std::vector<std::string>& missing_packages)
{
  enum { network = 2, decode = 3, not_supported = 4 };
  const std::string what = video ? " Видео" : " Звук";
  if (code == network)
    return what + (video ? " не загрузилось" : " не загрузился") + ": ошибка сети";
  if (code != decode && code != not_supported)
    return {};
  if (!missing_packages.empty()) {
    std::string names;
    for (const std::string& package : missing_packages)
      names += (names.empty() ? "" : ", ") + package;
    return what + " не воспроизводится: нет кодеков, " +
           (missing_packages.size() == 1 ? "не установлен пакет " : "не установлены пакеты ") + names;
  }
  return what + (code == decode ? " не воспроизводится: ошибка в данных" : " не воспроизводится: формат не поддерживается");
}

}  // namespace media_errors

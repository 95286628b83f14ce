/*
 * Turns a failed video or sound in a page into a line of text for the user. The injected script
 * posts a short report; on_report takes it apart, has status_line choose the words with the help
 * of missing_codec_packages, and emits the result on the page records of the views showing that
 * address.
 */
#include "engine/page/media_errors.h"

#include "engine/web_process/page_scripts.h"
#include "engine/core/page_state.h"

#include <glib.h>
#include <glibmm/miscutils.h>

#include <cstdlib>
#include <string>

namespace media_errors {
namespace {

constexpr const char* handler = "talviraMediaError";

// Reports "CODE VIDEO TOP-ADDRESS" once for each element and source that
// failed. A list of <source>s that all failed raises no error on the
// element, only on its last source.
constexpr const char* watch_script = R"JS(
  const reported = new WeakMap();
  function report(media, code) {
    const source = media.currentSrc || media.src || '';
    if (reported.get(media) === source)
      return;
    reported.set(media, source);
    tell(code + ' ' + (media instanceof HTMLVideoElement ? 1 : 0) + ' ' + top_address());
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
)JS";

void on_report(const std::string& report, const content_sharers::Views& sharers)
{
  char* rest = nullptr;
  // For "4 1 ADDRESS" the first strtol gives 4 and stops at the space, the second skips it and
  // gives 1, a video, and the text after the next space is the address. A report without a number
  // gives code 0, for which status_line returns nothing.
  const long code = std::strtol(report.c_str(), &rest, 10);
  const bool video = rest && std::strtol(rest, &rest, 10) == 1;
  const std::string top = rest && *rest == ' ' ? rest + 1 : "";
  // The packages are looked up anew for each report, so one installed while the program runs is
  // noticed at the next failure.
  const std::string line = status_line(static_cast<int>(code), video, missing_codec_packages());
  if (line.empty())
    return;
  // The page that shows the failed element.
  for (WebKitWebView* view : page_scripts::pages_at(sharers, top))
    page_state::of(view).media_failed.emit(line);
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  page_scripts::watch(view, handler, watch_script, on_report);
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
    // Only the file's presence is tested; the plugin is not loaded. The order of the table is the
    // order of names in the user's line.
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
      missing.push_back(codec.package);
  }
  return missing;
}

std::string status_line(int code, bool video, const std::vector<std::string>& missing_packages)
{
  enum { network = 2, decode = 3, not_supported = 4 };
  // The two nouns differ in gender, so a past-tense verb needs a form for each, as in the network
  // line; the present-tense "не воспроизводится" fits both.
  const std::string what = video ? " Видео" : " Звук";
  // Comes before the package check, because a missing codec does not explain a network failure.
  if (code == network)
    return what + (video ? " не загрузилось" : " не загрузился") + ": ошибка сети";
  if (code != decode && code != not_supported)
    return {};
  // Missing packages take precedence over the error's own reason, for decode and not_supported
  // alike; the last line is reached only when both packages are present.
  if (!missing_packages.empty()) {
    std::string names;
    // The separator goes before each name but the first: two packages give "gstreamer1.0-libav,
    // gstreamer1.0-plugins-bad" and the plural wording.
    for (const std::string& package : missing_packages)
      names += (names.empty() ? "" : ", ") + package;
    return what + " не воспроизводится: нет кодеков, " +
           (missing_packages.size() == 1 ? "не установлен пакет " : "не установлены пакеты ") + names;
  }
  return what + (code == decode ? " не воспроизводится: ошибка в данных" : " не воспроизводится: формат не поддерживается");
}

}  // namespace media_errors

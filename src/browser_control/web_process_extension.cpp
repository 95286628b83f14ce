// Loaded into every web process. It tells the view of each request the
// content filters stopped: the engine says so only on the page's console,
// which the browser's side never hears. It watches the process's memory
// against the browser's bound. And it gives a Russian page process the
// program's fuller copy of the engine's Russian catalogue.
#include "browser_control/web_process_messages.h"

#include <webkit2/webkit-web-extension.h>

#include <libintl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* blocked_notice = "Content blocker prevented frame displaying ";
// The engine's text domain, as its library names it.
constexpr const char* engine_domain = "WebKitGTK-4.1";

void on_console_message(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer)
{
  // The page's own console calls are of the console's source; the engine's
  // notice is of none the API names.
  const char* text = webkit_console_message_get_text(message);
  if (webkit_console_message_get_source(message) != WEBKIT_CONSOLE_MESSAGE_SOURCE_OTHER || !text ||
      std::strncmp(text, blocked_notice, std::strlen(blocked_notice)) != 0)
    return;
  // With the page's address: a report that arrives after the view moved on
  // is not counted for the next page.
  const char* uri = webkit_web_page_get_uri(page);
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(web_process::blocked_message, g_variant_new_string(uri ? uri : "")), nullptr, nullptr, nullptr);
}

// The pages of this process, each told when the process is past the bound.
std::vector<WebKitWebPage*> pages;

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
  g_signal_connect(page, "console-message-sent", G_CALLBACK(on_console_message), nullptr);
  pages.push_back(page);
  g_object_weak_ref(G_OBJECT(page), [](gpointer, GObject* gone) {
    pages.erase(std::remove(pages.begin(), pages.end(), reinterpret_cast<WebKitWebPage*>(gone)), pages.end());
  }, nullptr);
}

// The memory the process holds now; statm is a few counters, where the
// engine's own measure walks every mapping, thousands on a big page, with
// the process's memory map locked.
unsigned long long resident_bytes()
{
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm)
    return 0;
  unsigned long long size = 0, resident = 0;
  const bool read = std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
  std::fclose(statm);
  return read ? resident * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) : 0;
}

gboolean tell_pages(gpointer)
{
  // With each page's address: a view that has moved on to another process
  // leaves that one be.
  for (WebKitWebPage* page : pages) {
    const char* uri = webkit_web_page_get_uri(page);
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(web_process::memory_exceeded_message, g_variant_new_string(uri ? uri : "")), nullptr, nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
}

// Twice a second, on a thread of its own. The pages are told on the main
// thread, the engine's, and the browser ends the process. A page that keeps
// that thread to itself hears nothing: still past the bound a second later,
// the process ends itself, before it can take the machine.
void watch_memory(unsigned limit_mib)
{
  using namespace std::chrono;
  const unsigned long long limit = static_cast<unsigned long long>(limit_mib) * 1024 * 1024;
  std::thread([limit] {
    std::optional<steady_clock::time_point> told;
    for (;;) {
      std::this_thread::sleep_for(milliseconds(500));
      if (resident_bytes() < limit) {
        told.reset();
      } else if (!told) {
        told = steady_clock::now();
        g_idle_add_full(G_PRIORITY_HIGH, tell_pages, nullptr, nullptr);
      } else if (steady_clock::now() - *told > milliseconds(900)) {
        std::raise(SIGKILL);
      }
    }
  }).detach();
}

// The engine's own words in pages (a form field's check, a file field) are
// looked up in its catalogue as they are needed; the process has bound the
// catalogue's domain to the system's copy by now, and this binds it again.
void use_catalogue(const char* folder, const char* language)
{
  // The language gettext reads first, LANGUAGE included, as the browser sets it.
  const char* first = g_get_language_names()[0];
  if (!first || std::strncmp(first, language, std::strlen(language)) != 0)
    return;
  const std::string file = std::string(folder) + "/" + language + "/LC_MESSAGES/" + engine_domain + ".mo";
  if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR))
    return;
  bindtextdomain(engine_domain, folder);
  bind_textdomain_codeset(engine_domain, "UTF-8");
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* data)
{
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  if (data && g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE("(ssu)"))) {
    const char* folder = nullptr;
    const char* language = nullptr;
    guint32 limit_mib = 0;
    g_variant_get(const_cast<GVariant*>(data), "(&s&su)", &folder, &language, &limit_mib);
    use_catalogue(folder, language);
    if (limit_mib)
      watch_memory(limit_mib);
  }
}

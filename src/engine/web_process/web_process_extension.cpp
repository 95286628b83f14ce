// Loaded into every web process. It tells the view of each request the
// content filters stopped: the engine says so only on the page's console,
// which the browser's side never hears. It holds back a page's own http
// address on a public host, for the view to try over https first: only
// here is it known which frame a request is for. It watches the process's
// memory against the browser's bound. And it gives a Russian page process the
// program's fuller copy of the engine's Russian catalogue.
#include "engine/web_process/web_process_messages.h"
#include "site/https_first.h"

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

// The hosts the user chose to open over http: the process's copy of the
// browser's memory, told as it starts and as it grows.
site::HttpsFirst over_http;

// The address of the page itself, as opposed to a frame's or a picture's:
// the page's address is what it is loading, or, on a redirect, what is
// being redirected.
bool is_page_itself(WebKitWebPage* page, const char* uri, WebKitURIResponse* redirected)
{
  const char* page_uri = webkit_web_page_get_uri(page);
  if (!page_uri)
    return false;
  return g_strcmp0(page_uri, uri) == 0 ||
         (redirected && g_strcmp0(page_uri, webkit_uri_response_get_uri(redirected)) == 0);
}

// A page's own http address on a public host's default port goes nowhere:
// the view loads it over https instead, and nothing goes over http before
// the user has said so. Frames and the page's pictures and scripts are the
// engine's to upgrade or block.
gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer)
{
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri || g_ascii_strncasecmp(uri, "http://", 7) != 0 || !is_page_itself(page, uri, redirected))
    return FALSE;
  // A form's posted answer cannot be sent again from the view: it goes as
  // the page sends it.
  const char* method = webkit_uri_request_get_http_method(request);
  if (method && g_ascii_strcasecmp(method, "GET") != 0)
    return FALSE;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed)
    return FALSE;
  const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  const int port = g_uri_get_port(parsed);
  g_uri_unref(parsed);
  if (port != -1 || !site::is_public_host(host) || !over_http.tries_https(host))
    return FALSE;
  // With the page's address: a view that has moved on leaves it be.
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(web_process::https_first_message, g_variant_new("(ss)", uri, webkit_web_page_get_uri(page))),
      nullptr, nullptr, nullptr);
  return TRUE;
}

void on_message(WebKitWebExtension*, WebKitUserMessage* message, gpointer)
{
  GVariant* host = webkit_user_message_get_parameters(message);
  if (g_strcmp0(webkit_user_message_get_name(message), web_process::over_http_message) == 0 && host &&
      g_variant_is_of_type(host, G_VARIANT_TYPE_STRING))
    over_http.remember_http_chosen(g_variant_get_string(host, nullptr));
}

// The pages of this process, each told when the process is past the bound.
std::vector<WebKitWebPage*> pages;

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
  g_signal_connect(page, "console-message-sent", G_CALLBACK(on_console_message), nullptr);
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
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
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
  if (data && g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE("(ssuas)"))) {
    const char* folder = nullptr;
    const char* language = nullptr;
    guint32 limit_mib = 0;
    GVariantIter* hosts = nullptr;
    g_variant_get(const_cast<GVariant*>(data), "(&s&suas)", &folder, &language, &limit_mib, &hosts);
    const char* host = nullptr;
    while (g_variant_iter_next(hosts, "&s", &host))
      over_http.remember_http_chosen(host);
    g_variant_iter_free(hosts);
    use_catalogue(folder, language);
    if (limit_mib)
      watch_memory(limit_mib);
  }
}

// Loaded into every web process. It tells the view of each request the
// content filters stopped: the engine says so only on the page's console,
// which the browser's side never hears. And it gives a Russian page process
// the program's fuller copy of the engine's Russian catalogue.
#include <webkit2/webkit-web-extension.h>

#include <libintl.h>

#include <cstring>
#include <string>

namespace {

constexpr const char* blocked_notice = "Content blocker prevented frame displaying ";
constexpr const char* blocked_message = "talvira-blocked";
// The engine's text domain, as its library names it.
constexpr const char* engine_domain = "WebKitGTK-4.1";

void on_console_message(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer)
{
  const char* text = webkit_console_message_get_text(message);
  if (!text || std::strncmp(text, blocked_notice, std::strlen(blocked_notice)) != 0)
    return;
  // With the page's address: a report that arrives after the view moved on
  // is not counted for the next page.
  const char* uri = webkit_web_page_get_uri(page);
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(blocked_message, g_variant_new_string(uri ? uri : "")), nullptr, nullptr, nullptr);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
  g_signal_connect(page, "console-message-sent", G_CALLBACK(on_console_message), nullptr);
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
  if (data && g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE("(ss)"))) {
    const char* folder = nullptr;
    const char* language = nullptr;
    g_variant_get(const_cast<GVariant*>(data), "(&s&s)", &folder, &language);
    use_catalogue(folder, language);
  }
}

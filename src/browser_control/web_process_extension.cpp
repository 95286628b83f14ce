// Loaded into every web process: tells the view of each request the
// content filters stopped. The engine says so only on the page's console,
// which the browser's side never hears.
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

constexpr const char* blocked_notice = "Content blocker prevented frame displaying ";
constexpr const char* blocked_message = "talvira-blocked";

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

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}

#include "browser_control/duty_ui.h"

#include "ui/dialog_hints.h"

namespace duty_ui {

GtkWindow* toplevel_of(WebKitWebView* view)
{
  if (!view)
    return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

void prepare_dialog(Gtk::Window& dialog, WebKitWebView* view)
{
  dialog_hints::prepare_modal(dialog, toplevel_of(view));
}

std::string host_of(const std::string& uri)
{
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  std::string host;
  if (parsed && g_uri_get_host(parsed))
    host = g_uri_get_host(parsed);
  if (parsed)
    g_uri_unref(parsed);
  return host.empty() ? uri : host;
}

std::string site_of(const std::string& uri)
{
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed)
    return uri;
  std::string site = g_uri_get_scheme(parsed);
  site += "://";
  if (g_uri_get_host(parsed))
    site += g_uri_get_host(parsed);
  if (g_uri_get_port(parsed) > 0)
    site += ":" + std::to_string(g_uri_get_port(parsed));
  g_uri_unref(parsed);
  return site;
}

std::string html_escape(const std::string& text)
{
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string result(escaped);
  g_free(escaped);
  return result;
}

}  // namespace duty_ui

#include "browser_control/duty_ui.h"

#include "site/site.h"
#include "ui/dialog_hints.h"

#include <glibmm/markup.h>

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
  const std::string host = site::host_of(uri);
  return host.empty() ? uri : host;
}

std::string html_escape(const std::string& text)
{
  return Glib::Markup::escape_text(text);
}

}  // namespace duty_ui

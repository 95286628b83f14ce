/*
 * Helpers for the windows, dialogs and pages that the browser shows of its own. Dialogs are made
 * modal and centred over the window holding a view, or on the screen when there is none. New
 * windows are centred with a stepped offset, and addresses are reduced to a host or site for
 * display.
 */
#include "browser_control/duty_ui.h"

#include "browser_control/dialog_hints.h"

#include <algorithm>

namespace duty_ui {

GtkWindow* toplevel_of(WebKitWebView* view)
{
  if (!view)
    return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // GTK returns the topmost ancestor even when the view is in no window yet, so the result is
  // checked before the cast.
  return gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

void prepare_dialog(Gtk::Window& dialog, WebKitWebView* view)
{
  prepare_dialog(dialog, toplevel_of(view));
}

void prepare_dialog(Gtk::Window& dialog, GtkWindow* parent)
{
  dialog.set_modal(true);
  dialog.set_skip_taskbar_hint(true);
  dialog_hints::apply(dialog);
  if (parent) {
    gtk_window_set_transient_for(dialog.gobj(), parent);
    dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  } else {
    dialog.set_position(Gtk::WIN_POS_CENTER);
  }
}

// Uses the window's default size, so that should be set first; GTK reports -1 for an unset one.
void place_new_window(GtkWindow* window, GtkWindow* near)
{
  constexpr int step = 32, steps = 8;
  static int placed = 0;
  // Runs through 0, 32, 64 up to 224 and then starts again at 0, so windows opened in a row do not
  // cover each other exactly.
  const int offset = step * (placed++ % steps);
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  GdkRectangle area{0, 0, 0, 0};
  if (near && gtk_widget_get_realized(GTK_WIDGET(near))) {
    gtk_window_get_position(near, &area.x, &area.y);
    gtk_window_get_size(near, &area.width, &area.height);
  } else if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default())) {
    gdk_monitor_get_workarea(monitor, &area);
  }
  // A window larger than the area starts at the area's edge, not outside it. For an area 1000 wide
  // at x 100 and a window 800 wide, x is 200 plus the offset.
  gtk_window_move(window, area.x + std::max(0, (area.width - width) / 2) + offset,
                  area.y + std::max(0, (area.height - height) / 2) + offset);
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
  // GUri gives -1 when no port was written, so only an explicit port is shown.
  if (g_uri_get_port(parsed) > 0)
    site += ":" + std::to_string(g_uri_get_port(parsed));
  g_uri_unref(parsed);
  return site;
}

std::string html_escape(const std::string& text)
{
  // Quotes are escaped as well, so the result fits attribute values as well as text.
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string result(escaped);
  g_free(escaped);
  return result;
}

}  // namespace duty_ui

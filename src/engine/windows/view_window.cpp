/*
 * Finds the window around a web view to parent dialogs on it, staggers new windows over the middle
 * of another window or the screen, and escapes text for markup.
 */
#include "engine/windows/view_window.h"

#include "windowing/dialog_hints.h"

#include <glibmm/markup.h>

#include <algorithm>

namespace view_window {

GtkWindow* toplevel_of(WebKitWebView* view)
{
  if (!view)
    return nullptr;
  // For a view not yet in a window, GTK returns the topmost ancestor, possibly the view itself, so
  // the result needs checking.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

void prepare_dialog(Gtk::Window& dialog, WebKitWebView* view)
{
  dialog_hints::prepare_modal(dialog, toplevel_of(view));
}

void place_new_window(GtkWindow* window, GtkWindow* near)
{
  constexpr int step = 32, steps = 8;
  static int placed = 0;
  // Runs 0, 32, up to 224, then starts again at 0.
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
  // A 600-wide window over a 1000-wide area starts 200 in, plus the offset; a wider one starts
  // from the area's edge.
  gtk_window_move(window, area.x + std::max(0, (area.width - width) / 2) + offset,
                  area.y + std::max(0, (area.height - height) / 2) + offset);
}

std::string html_escape(const std::string& text)
{
  return Glib::Markup::escape_text(text);
}

}  // namespace view_window

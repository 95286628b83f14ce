#include "ui/text_scale.h"

#include <gdkmm/screen.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <cmath>

namespace text_scale {

double factor()
{
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen)
    return 1.0;
  // The toolkit's settings put the desktop's Xft/DPI, times GDK_DPI_SCALE,
  // on the screen as its resolution.
  gtk_settings_get_for_screen(screen);
  const double dpi = gdk_screen_get_resolution(screen);
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

std::string px(double px)
{
  // Hundredths are as fine as text is drawn; "%g" keeps whole sizes whole.
  const double scaled = std::round(px * factor() * 100.0) / 100.0;
  char text[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(text, sizeof text, "%g", scaled);
  return std::string(text) + "px";
}

void keep_loaded(const Glib::RefPtr<Gtk::CssProvider>& css, std::function<std::string()> make)
{
  css->load_from_data(make());
  struct Kept {
    Glib::RefPtr<Gtk::CssProvider> css;
    std::function<std::string()> make;
  };
  g_signal_connect_data(gdk_screen_get_default(), "notify::resolution",
                        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                          auto* kept = static_cast<Kept*>(data);
                          kept->css->load_from_data(kept->make());
                        }),
                        new Kept{css, std::move(make)},
                        [](gpointer data, GClosure*) { delete static_cast<Kept*>(data); }, GConnectFlags(0));
}

}  // namespace text_scale

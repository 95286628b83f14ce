#pragma once

// The user's text size. Our style sheets give font sizes in pixels at the
// desktop's default scale; the toolkit does not scale pixel sizes, so they
// are scaled here by the factor the desktop's text scaling sets (its Xft/DPI
// setting over 96 dpi, times GDK_DPI_SCALE), as the page's text already is.
#include <gtkmm/cssprovider.h>

#include <functional>
#include <string>

namespace text_scale {

// The factor, 1 at the default scale.
double factor();

// `px` pixels at the user's text size, as CSS: "13px" at the default.
std::string px(double px);

// Loads what `make` writes into `css`, now and again each time the user's
// text size changes.
void keep_loaded(const Glib::RefPtr<Gtk::CssProvider>& css, std::function<std::string()> make);

}  // namespace text_scale

#pragma once

#include <gdkmm/pixbuf.h>
#include <glibmm/refptr.h>
#include <gtkmm/image.h>
#include <gtkmm/liststore.h>

// An icon list from the window definition: row i names the picture of
// icon i in the program's resources.
namespace image_list {

constexpr const char* icon_folder = "/org/example/talvira/icons/";
// The same pictures drawn at twice the size, for screens of scale 2 and up.
constexpr const char* double_icon_folder = "/org/example/talvira/icons/2x/";

// Icon `index` of `list` drawn at width×height; throws when the list has no
// such icon.
Glib::RefPtr<Gdk::Pixbuf> icon(const Glib::RefPtr<Gtk::ListStore>& list, int index, int width,
                               int height);

// A new image widget (owned by the container it goes into) showing icon
// `index` at width×height, sharp on a screen of `scale`: above 1 it gets the
// double-size picture as a surface of that scale.
Gtk::Image* image(const Glib::RefPtr<Gtk::ListStore>& list, int index, int width, int height,
                  int scale);
// The same for the picture named `name` ("sound.png") in the resources.
Gtk::Image* picture(const Glib::ustring& name, int width, int height, int scale);

}  // namespace image_list

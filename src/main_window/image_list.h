#pragma once

#include <gdkmm/pixbuf.h>
#include <glibmm/refptr.h>
#include <gtkmm/liststore.h>

// An icon list from the window definition: row i names the picture of
// icon i in the program's resources.
namespace image_list {

constexpr const char* icon_folder = "/org/example/talvira/icons/";

// Icon `index` of `list` drawn at width×height; throws when the list has no
// such icon.
Glib::RefPtr<Gdk::Pixbuf> icon(const Glib::RefPtr<Gtk::ListStore>& list, int index, int width,
                               int height);

}  // namespace image_list

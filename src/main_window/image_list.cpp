/*
 * Turns a row number of an icon list into a scaled picture loaded from the program's resources.
 */
#include "main_window/image_list.h"

#include <stdexcept>
#include <string>

namespace image_list {

Glib::RefPtr<Gdk::Pixbuf> icon(const Glib::RefPtr<Gtk::ListStore>& list, int index, int width,
                               int height)
{
  Glib::ustring name;
  if (index >= 0 && index < static_cast<int>(list->children().size()))
    list->children()[index]->get_value(0, name);
  // An index out of range leaves the name empty too, so this one check covers both cases.
  if (name.empty())
    throw std::runtime_error("no icon " + std::to_string(index) + " in the icon list");
  // The false lets the picture stretch to exactly the given size.
  return Gdk::Pixbuf::create_from_resource(icon_folder + name, width, height, false);
}

}  // namespace image_list

/*
 * Turns a row of an icon list, or a bare picture name, into a pixbuf or an image widget loaded
 * from the program's resources. The index-based functions look the name up first, so a bad index
 * throws before a picture is loaded.
 */
#include "ui/image_list.h"

#include <gdk/gdk.h>

#include <stdexcept>
#include <string>

namespace image_list {
namespace {

Glib::ustring name_of(const Glib::RefPtr<Gtk::ListStore>& list, int index)
{
  Glib::ustring name;
  // An index out of range leaves the name empty, so it meets the same throw as a row without a
  // name.
  if (index >= 0 && index < static_cast<int>(list->children().size()))
    list->children()[index]->get_value(0, name);
  if (name.empty())
    throw std::runtime_error("no icon " + std::to_string(index) + " in the icon list");
  return name;
}

}  // namespace

Glib::RefPtr<Gdk::Pixbuf> icon(const Glib::RefPtr<Gtk::ListStore>& list, int index, int width,
                               int height)
{
  return Gdk::Pixbuf::create_from_resource(icon_folder + name_of(list, index), width, height, false);
}

Gtk::Image* image(const Glib::RefPtr<Gtk::ListStore>& list, int index, int width, int height,
                  int scale)
{
  return picture(name_of(list, index), width, height, scale);
}

Gtk::Image* picture(const Glib::ustring& name, int width, int height, int scale)
{
  if (scale <= 1)
    return Gtk::manage(new Gtk::Image(
        Gdk::Pixbuf::create_from_resource(icon_folder + name, width, height, false)));
  // Drawn at 2×; a larger scale resamples that, which still beats 1×.
  auto pixels = Gdk::Pixbuf::create_from_resource(double_icon_folder + name, width * scale, height * scale, false);
  // At scale 2 a 16×16 picture is loaded as 32×32 pixels, and the surface still takes 16×16 in the
  // layout.
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixels->gobj(), scale, nullptr);
  auto* shown = Gtk::manage(new Gtk::Image());
  gtk_image_set_from_surface(shown->gobj(), surface);
  // The image holds its own reference to the surface, so ours is dropped here.
  cairo_surface_destroy(surface);
  return shown;
}

}  // namespace image_list

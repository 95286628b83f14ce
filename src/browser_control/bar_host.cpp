/*
 * Inserts bars into the page's box and finds the visible ones by name.
 */
#include "browser_control/bar_host.h"

void BarArea::add_bar(Gtk::Widget& bar, Place place)
{
  int at = 0;
  if (place == Place::above_page) {
    const Gtk::Widget* page = page_ ? page_() : nullptr;
    at = -1;
    int index = 0;
    for (Gtk::Widget* child : box_.get_children()) {
      if (child == page) {
        at = index;
        break;
      }
      ++index;
    }
  }
  box_.pack_start(bar, Gtk::PACK_SHRINK);
  // The bar was packed last, so indexes before it still hold: with the page at 1, the bar takes 1;
  // -1 leaves it last.
  if (at >= 0)
    box_.reorder_child(bar, at);
}

Gtk::Widget* BarArea::bar_named(const std::string& name) const
{
  for (Gtk::Widget* child : box_.get_children())
    if (child->get_name() == name && child->get_visible())
      return child;
  return nullptr;
}

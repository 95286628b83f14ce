#pragma once

#include <gtkmm/builder.h>

#include <stdexcept>
#include <string>

namespace builder {

// The object `id` of a window's definition `definition` (its file name, for
// the message), of kind T; a definition that lacks it stops with its name.
template <class T>
T* part(const Glib::RefPtr<Gtk::Builder>& ui, const char* id, const char* definition)
{
  T* found = dynamic_cast<T*>(ui->get_object(id).get());
  if (!found)
    throw std::runtime_error(std::string(definition) + ": no widget " + id + " of the expected kind");
  return found;
}

}  // namespace builder

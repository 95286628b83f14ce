#pragma once

#include <gtkmm/builder.h>

#include <stdexcept>
#include <string>
#include <utility>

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

// The same for a part with a class of ours over it, made from the builder
// and `args` (see Gtk::Builder::get_widget_derived).
template <class T, class... Args>
T* derived_part(const Glib::RefPtr<Gtk::Builder>& ui, const char* id, const char* definition, Args&&... args)
{
  T* found = nullptr;
  ui->get_widget_derived(id, found, std::forward<Args>(args)...);
  if (!found)
    throw std::runtime_error(std::string(definition) + ": no widget " + id + " of the expected kind");
  return found;
}

// The parts of kind T of the definition in one file, so that a source file
// names its definition once:
//   template <class T> constexpr builder::Parts<T> part{"about.ui"};
//   ... part<Gtk::Label>(ui, "Title") ... part<AddressBox>.derived(ui, "Address") ...
template <class T>
struct Parts {
  const char* definition;

  T* operator()(const Glib::RefPtr<Gtk::Builder>& ui, const char* id) const
  {
    return builder::part<T>(ui, id, definition);
  }

  template <class... Args>
  T* derived(const Glib::RefPtr<Gtk::Builder>& ui, const char* id, Args&&... args) const
  {
    return builder::derived_part<T>(ui, id, definition, std::forward<Args>(args)...);
  }
};

}  // namespace builder

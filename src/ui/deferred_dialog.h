#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// A dialog of a window definition that is built the first time it is asked
// for, transient for its owner. For dialogs that are costly to make and that
// nothing may ever open: the font dialog lists every installed font when made.
// `prepare` finishes a dialog once it is built.
template <class T>
class DeferredDialog {
public:
  DeferredDialog(Gtk::Window& owner, const char* resource, const char* id,
                 std::function<void(T&)> prepare = {})
    : owner_(owner), resource_(resource), id_(id), prepare_(std::move(prepare))
  {
  }

  T& operator*() { return get(); }
  T* operator->() { return &get(); }
  bool built() const { return dialog_ != nullptr; }

  T& get()
  {
    if (!dialog_) {
      auto ui = Gtk::Builder::create_from_resource(resource_, id_);
      T* dialog = nullptr;
      ui->get_widget(id_, dialog);
      if (!dialog)
        throw std::runtime_error(std::string(resource_) + ": no dialog " + id_ + " of the expected kind");
      dialog_.reset(dialog);
      dialog_->set_transient_for(owner_);
      if (prepare_)
        prepare_(*dialog_);
    }
    return *dialog_;
  }

private:
  Gtk::Window& owner_;
  const char* resource_;
  const char* id_;
  std::function<void(T&)> prepare_;
  std::unique_ptr<T> dialog_;  // a top-level from a builder belongs to its caller
};

#pragma once

#include <gtkmm/window.h>
#include <sigc++/trackable.h>

#include <list>
#include <memory>

// Keeps the windows opened one per request (a certificate shown in full,
// say) while each is open. A window that hides is let go of once, and
// deleted from the main loop after the signal that hid it is over; those
// still open go with the keeper.
class WindowKeeper : public sigc::trackable {
public:
  WindowKeeper() = default;
  WindowKeeper(const WindowKeeper&) = delete;
  WindowKeeper& operator=(const WindowKeeper&) = delete;
  ~WindowKeeper();

  // Shows `window` and keeps it until it hides.
  Gtk::Window& keep(std::unique_ptr<Gtk::Window> window);

private:
  void let_go(Gtk::Window* window);

  std::list<std::unique_ptr<Gtk::Window>> windows_;
};

#include "windowing/window_keeper.h"

#include <glibmm/main.h>

#include <algorithm>

WindowKeeper::~WindowKeeper()
{
  // The windows still open hide as they go: that is no news to a keeper
  // that is going too.
  notify_callbacks();
}

Gtk::Window& WindowKeeper::keep(std::unique_ptr<Gtk::Window> window)
{
  Gtk::Window& kept = *window;
  windows_.push_back(std::move(window));
  // The slot ends with the keeper, and with the window.
  kept.signal_hide().connect(sigc::bind(sigc::mem_fun(*this, &WindowKeeper::let_go), &kept));
  kept.present();
  return kept;
}

void WindowKeeper::let_go(Gtk::Window* window)
{
  const auto held = std::find_if(windows_.begin(), windows_.end(),
                                 [window](const std::unique_ptr<Gtk::Window>& w) { return w.get() == window; });
  if (held == windows_.end())
    return;
  // Out of the list now, so it is let go of once; deleted once the toolkit
  // is done with the event or signal that closed it.
  std::shared_ptr<Gtk::Window> going(std::move(*held));
  windows_.erase(held);
  Glib::signal_idle().connect_once([going]() mutable { going.reset(); });
}

#pragma once

#include <gtkmm/container.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// Runs the main loop until `done` holds or `limit` passes; false on time-out.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

// Runs the main loop for a while, for "nothing else happens" checks.
void pump_for(std::chrono::milliseconds span);

// A message dialog seen and answered by DialogAnswerer.
struct AnsweredDialog {
  std::string title;
  std::string text;
  bool modal = false;
  bool error_icon = false;
  std::vector<std::string> buttons;
};

// Answers the program's modal message dialogs as they appear (they run their
// own loop), pressing their first button, and remembers what they said.
class DialogAnswerer {
public:
  DialogAnswerer();
  ~DialogAnswerer();
  const std::vector<AnsweredDialog>& answered() const { return answered_; }

private:
  bool poll();
  std::vector<AnsweredDialog> answered_;
  sigc::connection timer_;
};

// The first widget named `name` under `root` that is a T, or nullptr.
template <typename T>
T* find_named(Gtk::Widget& root, const std::string& name)
{
  if (root.get_name() == name)
    if (auto* hit = dynamic_cast<T*>(&root))
      return hit;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (T* hit = find_named<T>(*child, name))
        return hit;
  return nullptr;
}

// Visible top-level windows of the program other than `except`.
std::vector<Gtk::Window*> visible_windows(const Gtk::Window* except = nullptr);

namespace Gtk {
class ToolButton;
}
// Clicks a tool button as the user's click does.
void click(Gtk::ToolButton* button);

// Sends a key press and release to `window`'s focused widget, through the
// toolkit's own event delivery, as the keyboard does.
void press_key(Gtk::Window& window, guint keyval, GdkModifierType state = GdkModifierType(0));
// Types `text` character by character.
void type_text(Gtk::Window& window, const Glib::ustring& text);

// A press or release of the first mouse button at `x`, `y` of `window`,
// through the toolkit's event delivery.
void send_button_event(GdkWindow* window, GdkEventType type, double x, double y);

// Clicks the middle of `widget` with the first mouse button, through the
// toolkit's event delivery.
void click_middle_of(Gtk::Widget& widget);

// Drags from the middle of `from` to the middle of `to` with the X server's
// own pointer and button, as a user's hand does, pumping the loop between
// the steps so that the toolkit's drag and drop runs as it does for a user.
void drag_with_pointer(Gtk::Widget& from, Gtk::Widget& to);

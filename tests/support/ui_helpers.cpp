/*
 * Drives a GTK program from a test in two ways: by building GDK events and handing them straight
 * to GTK, and by moving the X server's real pointer with xdotool. Both rely on pump_until(), which
 * turns the default main loop so that the program can react between steps. DialogAnswerer hangs a
 * timer on that same loop, so it also fires while a modal dialog runs its own nested loop and
 * blocks the test's code.
 */
#include "support/ui_helpers.h"

#include "base/owned.h"

#include <glibmm/main.h>
#include <glibmm/spawn.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/image.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/toolbutton.h>

#include <stdexcept>

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
  // A steady clock keeps the limit right when the wall clock is changed. The condition is tested
  // before the deadline, so one that already holds gives true even with a limit of zero. The
  // deadline is looked at only between iterations: a callback that runs long can overstep it.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    // The iteration does not block, as the condition may come true without any event; the 1 ms
    // sleep keeps an idle wait from spinning.
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(1000);
  }
  return true;
}

void pump_for(std::chrono::milliseconds span)
{
  // The condition never holds, so this runs to the time-out, and the false it returns is expected.
  pump_until([] { return false; }, span);
}

DialogAnswerer::DialogAnswerer()
{
  timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &DialogAnswerer::poll), 20);
}

DialogAnswerer::~DialogAnswerer()
{
  // The slot holds a bare pointer to this object, so the timer must not outlive it.
  timer_.disconnect();
}

bool DialogAnswerer::poll()
{
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window);
    if (!dialog || !dialog->get_visible())
      continue;
    // Everything is copied before the click, because the answer may hide or destroy the dialog.
    AnsweredDialog seen;
    seen.title = dialog->get_title();
    seen.text = dialog->property_text().get_value();
    seen.modal = dialog->get_modal();
    seen.error_icon = dialog->property_message_type().get_value() == Gtk::MESSAGE_ERROR;
    Gtk::Button* first = nullptr;
    for (Gtk::Widget* child : dialog->get_action_area()->get_children())
      if (auto* button = dynamic_cast<Gtk::Button*>(child)) {
        seen.buttons.push_back(button->get_label());
        if (!first)
          first = button;
      }
    answered_.push_back(seen);
    // A dialog without buttons gets the response that closing its window would give, so its loop
    // still ends.
    if (first)
      first->clicked();
    else
      dialog->response(Gtk::RESPONSE_DELETE_EVENT);
  }
  // True keeps the timer running for later dialogs.
  return true;
}

std::vector<Gtk::Window*> visible_windows(const Gtk::Window* except)
{
  std::vector<Gtk::Window*> result;
  // The type check leaves out popup windows such as menus and tooltips; message dialogs do count.
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (window != except && window->get_visible() &&
        window->get_window_type() == Gtk::WINDOW_TOPLEVEL)
      result.push_back(window);
  return result;
}

void click(Gtk::ToolButton* button)
{
  g_signal_emit_by_name(button->gobj(), "clicked");
}

namespace {

void send_key_event(Gtk::Window& window, GdkEventType type, guint keyval, GdkModifierType state)
{
  GdkEvent* event = gdk_event_new(type);
  // gdk_event_free() drops a reference to the window, so the event needs one of its own. The
  // window must be realized by now, or there is no GdkWindow to refer to.
  event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = state;
  event->key.keyval = keyval;
  GdkKeymapKey* keys = nullptr;
  gint n_keys = 0;
  // GTK matches key bindings by hardware key code and group as well as by keyval, so the first key
  // that yields this keyval is filled in. When the keymap has none, both stay 0.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval,
                                        &keys, &n_keys) && n_keys > 0) {
    event->key.hardware_keycode = keys[0].keycode;
    event->key.group = keys[0].group;
  }
  const std::unique_ptr<GdkKeymapKey, owned::Free> held(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

}  // namespace

void press_key(Gtk::Window& window, guint keyval, GdkModifierType state)
{
  send_key_event(window, GDK_KEY_PRESS, keyval, state);
  send_key_event(window, GDK_KEY_RELEASE, keyval, state);
  pump_for(std::chrono::milliseconds(5));
}

void type_text(Gtk::Window& window, const Glib::ustring& text)
{
  // Goes by Unicode character, not by byte, so a Cyrillic letter is one key press. No Shift is
  // sent: a capital has its own keyval.
  for (const gunichar c : text)
    press_key(window, gdk_unicode_to_keyval(c));
}

void send_button_event(GdkWindow* window, GdkEventType type, double x, double y)
{
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = x;
  event->button.y = y;
  event->button.button = 1;
  gint ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  // Root coordinates are the window's origin plus the point: origin 100 and x 10 give 110.
  event->button.x_root = ox + x;
  event->button.y_root = oy + y;
  // The state describes the buttons just before the event: none at a press, the first one at its
  // release.
  event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void click_middle_of(Gtk::Widget& widget)
{
  GdkWindow* window = widget.get_window()->gobj();
  const double x = widget.get_allocated_width() / 2.0;
  const double y = widget.get_allocated_height() / 2.0;
  send_button_event(window, GDK_BUTTON_PRESS, x, y);
  pump_for(std::chrono::milliseconds(20));
  send_button_event(window, GDK_BUTTON_RELEASE, x, y);
  pump_for(std::chrono::milliseconds(20));
}

namespace {

void on_screen_middle(Gtk::Widget& widget, int& x, int& y)
{
  Gtk::Widget* top = widget.get_toplevel();
  int ox = 0, oy = 0;
  top->get_window()->get_origin(ox, oy);
  // The middle is found relative to the top-level window, then shifted by that window's origin. An
  // 80 px wide widget at 30 in a window at 100 gives 30 + 40 + 100 = 170.
  widget.translate_coordinates(*top, widget.get_allocated_width() / 2, widget.get_allocated_height() / 2, x, y);
  x += ox;
  y += oy;
}

void pointer(const std::vector<std::string>& action)
{
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), action.begin(), action.end());
  int status = -1;
  Glib::spawn_sync("", command, Glib::SPAWN_SEARCH_PATH, {}, nullptr, nullptr, &status);
  if (status != 0)
    throw std::runtime_error("xdotool failed");
  // The loop stood still while xdotool ran; now GTK gets time to take in the pointer events.
  pump_for(std::chrono::milliseconds(50));
}

}  // namespace

void drag_with_pointer(Gtk::Widget& from, Gtk::Widget& to)
{
  int x = 0, y = 0, tx = 0, ty = 0;
  on_screen_middle(from, x, y);
  on_screen_middle(to, tx, ty);
  pointer({"mousemove", std::to_string(x), std::to_string(y)});
  pointer({"mousedown", "1"});
  // Past the drag threshold first, then on in steps, as a hand moves.
  for (int step = 1; step <= 10; ++step)
    pointer({"mousemove", std::to_string(x + (tx - x) * step / 10 + (step < 10 ? 10 : 0)),
             std::to_string(y + (ty - y) * step / 10)});
  // Step 10 has already dropped the 10 px sideways offset and reached this point; repeating it
  // gives the target another 50 ms under the pointer before the release.
  pointer({"mousemove", std::to_string(tx), std::to_string(ty)});
  pointer({"mouseup", "1"});
}

#include "ui/message_box.h"

#include "windowing/dialog_hints.h"

#include <glibmm/miscutils.h>
#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>

namespace {

void run_dialog(Gtk::Window* owner, const Glib::ustring& text, Gtk::MessageType type)
{
  Gtk::MessageDialog dialog(text, false, type, Gtk::BUTTONS_NONE, true);
  // The stock button labels follow the locale; ours are always Russian.
  dialog.add_button("ОК", Gtk::RESPONSE_OK);
  dialog.set_default_response(Gtk::RESPONSE_OK);
  dialog.set_title(Glib::get_application_name());
  dialog.set_position(Gtk::WIN_POS_CENTER);
  dialog.set_skip_taskbar_hint(true);
  dialog.set_resizable(false);
  dialog_hints::apply(dialog);
  if (owner)
    dialog.set_transient_for(*owner);
  dialog.run();
}

}  // namespace

void show_message(Gtk::Window* owner, const Glib::ustring& text)
{
  run_dialog(owner, text, Gtk::MESSAGE_OTHER);
}

void show_error(Gtk::Window* owner, const Glib::ustring& text)
{
  run_dialog(owner, text, Gtk::MESSAGE_ERROR);
}

void show_passing_hint(Gtk::Window& over, const Glib::ustring& text, unsigned milliseconds)
{
  auto* hint = new Gtk::Window(Gtk::WINDOW_POPUP);
  hint->set_transient_for(over);
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_margin_top(8);
  label->set_margin_bottom(8);
  label->set_margin_start(16);
  label->set_margin_end(16);
  hint->add(*label);
  hint->show_all();
  const auto place = [hint, &over] {
    int x = 0, y = 0, width = 0, height = 0;
    over.get_position(x, y);
    over.get_size(width, height);
    int minimum = 0, natural = 0;
    hint->get_preferred_width(minimum, natural);
    hint->move(x + (width - natural) / 2, y + 24);
  };
  place();
  // The window may be on its way to full screen or back: centred again
  // each time it moves or changes size while the hint is up.
  sigc::connection follow = over.signal_configure_event().connect([place](GdkEventConfigure*) {
    place();
    return false;
  }, false);
  Glib::signal_timeout().connect_once([hint, follow]() mutable {
    follow.disconnect();
    delete hint;
  }, milliseconds);
}

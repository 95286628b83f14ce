/*
 * Both public functions pass their text and an icon type to one helper, which shows the dialog and
 * returns once it is dismissed.
 */
#include "main_window/message_box.h"

#include <glibmm/miscutils.h>
#include <gtkmm/messagedialog.h>

namespace {

void run_dialog(Gtk::Window* owner, const Glib::ustring& text, Gtk::MessageType type)
{
  // The first false turns markup off, so "<" and "&" in the text appear literally.
  Gtk::MessageDialog dialog(text, false, type, Gtk::BUTTONS_NONE, true);
  // The stock button labels follow the locale; ours are always Russian.
  dialog.add_button("ОК", Gtk::RESPONSE_OK);
  dialog.set_default_response(Gtk::RESPONSE_OK);
  dialog.set_title(Glib::get_application_name());
  dialog.set_position(Gtk::WIN_POS_CENTER);
  dialog.set_skip_taskbar_hint(true);
  if (owner)
    dialog.set_transient_for(*owner);
  // Blocks in a nested main loop, so other events still run meanwhile.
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

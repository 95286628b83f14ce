#pragma once

#include <glibmm/ustring.h>

namespace Gtk {
class Window;
}

// The program's own message dialogs: modal, centred on the screen, captioned
// with the program's name, one "ОК" button.
void show_message(Gtk::Window* owner, const Glib::ustring& text);
void show_error(Gtk::Window* owner, const Glib::ustring& text);

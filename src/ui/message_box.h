#pragma once

// ui/: the toolkit's helpers: message box, pictures, the lock in an entry, text size, the certificate view, the builder.

#include <glibmm/ustring.h>

namespace Gtk {
class Window;
}

// The program's own message dialogs: modal, centred on the screen, captioned
// with the program's name, one "ОК" button.
void show_message(Gtk::Window* owner, const Glib::ustring& text);
void show_error(Gtk::Window* owner, const Glib::ustring& text);

// A short note over the top of `over` that goes away by itself after
// `milliseconds`; it takes no input.
void show_passing_hint(Gtk::Window& over, const Glib::ustring& text, unsigned milliseconds);

#pragma once

// windowing/: how our windows are placed, sized, framed, kept and closed.

#include <gtkmm/window.h>

// How the program's dialogs sit over their windows.
namespace dialog_hints {

// Tells the window manager that `dialog` is a dialog of the window it is
// transient for: a close box and no minimise or maximise box (a resize border
// only when the dialog is resizable). A dialog that gets minimised all the
// same comes straight back, so a modal one never leaves its owner blocked
// and out of sight.
void apply(Gtk::Window& dialog);

// Makes `dialog` modal, transient for `parent` and kept off the taskbar, as
// every question the program asks is: centred on `parent`, or on the screen
// when there is none.
void prepare_modal(Gtk::Window& dialog, GtkWindow* parent);

// Escape closes `window` as its close box does, as it closes a dialog, when
// nothing in the window took the key for itself. For the plain windows
// that are dialogs to the user.
void close_on_escape(Gtk::Window& window);

}  // namespace dialog_hints

#pragma once

#include <gtkmm/window.h>

// Tells the window manager that `dialog` is a dialog of the window it is
// transient for: a close box and no minimise or maximise box (a resize border
// only when the dialog is resizable). A dialog that gets minimised all the
// same comes straight back, so a modal one never leaves its owner blocked
// and out of sight.
namespace dialog_hints {

void apply(Gtk::Window& dialog);

}  // namespace dialog_hints

#pragma once

#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <string>

// The window that holds a view, and the dialogs and windows the engine's rooms
// place over it.
namespace view_window {

// The window that holds `view`, or nullptr while it has none.
GtkWindow* toplevel_of(WebKitWebView* view);

// Makes `dialog` modal over the view's window, as dialog_hints::prepare_modal
// does over a window.
void prepare_dialog(Gtk::Window& dialog, WebKitWebView* view);

// Places a new top-level `window` over the middle of `near` (or of the
// screen), each window placed a step further down and to the right than the
// one before, so that new windows never lie exactly on one another.
void place_new_window(GtkWindow* window, GtkWindow* near);
inline void place_new_window(Gtk::Window& window, GtkWindow* near) { place_new_window(window.gobj(), near); }

std::string html_escape(const std::string& text);

}  // namespace view_window

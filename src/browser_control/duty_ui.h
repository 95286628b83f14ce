#pragma once

#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <string>

// Small helpers shared by the dialogs and pages the control shows of its own.
namespace duty_ui {

// The window that holds `view`, or nullptr while it has none.
GtkWindow* toplevel_of(WebKitWebView* view);

// Makes `dialog` modal over the view's window, as dialog_hints::prepare_modal
// does over a window.
void prepare_dialog(Gtk::Window& dialog, WebKitWebView* view);

// How the control's questions name the site of `uri`: its host, or the
// whole address when it has none (mailto:, data:).
std::string host_of(const std::string& uri);

std::string html_escape(const std::string& text);

}  // namespace duty_ui

#pragma once

#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <string>

// Small helpers shared by the dialogs and pages the control shows of its own.
namespace duty_ui {

// The window that holds `view`, or nullptr while it has none.
GtkWindow* toplevel_of(WebKitWebView* view);

// Makes `dialog` modal, transient for the view's window and kept off the
// taskbar, as every question the control asks is.
void prepare_dialog(Gtk::Window& dialog, WebKitWebView* view);
void prepare_dialog(Gtk::Window& dialog, GtkWindow* parent);

// The host of `uri`, or the whole text when it has none (mailto:, data:).
std::string host_of(const std::string& uri);

// Scheme, host and port of `uri`: what a "site" is for remembered answers.
std::string site_of(const std::string& uri);

std::string html_escape(const std::string& text);

}  // namespace duty_ui

#pragma once

#include "browser_control/browser_control.h"

#include <gtkmm/window.h>

// A second browser control, shown in a window of its own: another tab, or
// the control a new-window request is handed to.
struct ControlWindow {
  explicit ControlWindow(const char* name = "WebBrowserOther") : control(BrowserControl::create(name))
  {
    window.add(*control);
    window.show_all();
  }

  Gtk::Window window;
  BrowserControl* control;  // owned by the window
};

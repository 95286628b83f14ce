#pragma once

#include "main_window_fixture.h"
#include "support/engine_testing.h"

#include <gtkmm/entry.h>

// The main window with what the hostile-page tests drive: tab 0's view, the
// address box, keys, and a count of tab 0's finished loads.
class HostilePageTest : public MainWindowTest {
protected:
  WebKitWebView* view() { return browser_testing::view_of(browser(0)); }
  Gtk::Entry& box() { return *window->ComboBoxAdres->get_entry(); }
  void press(guint key, GdkModifierType mods = GdkModifierType(0)) { press_key(*window, key, mods); }

  int loads = 0;
  void count_loads()
  {
    browser(0).signal_progress_change().connect([this](BrowserControl&, int p, int max) {
      if (p >= max)
        ++loads;
    });
  }
};

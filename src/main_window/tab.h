#pragma once

#include "browser_control/bar_host.h"
#include "main_window/tab_registry.h"

#include <gtkmm/box.h>

class BrowserControl;
class FindBar;

// One tab of the main window, as a page of its notebook: its browser
// control, the bars above the page (a page's questions and notices, the
// one place they go) and the find bar below it, and the window's record of
// it. Owned by the notebook.
class Tab : public Gtk::Box, public BarArea {
public:
  // `number` counts the tabs from 1; it names the page and its control.
  explicit Tab(int number);
  ~Tab() override;

  BrowserControl& browser() { return *browser_; }
  const BrowserControl& browser() const { return *browser_; }

  // What the tab last reported and what the user typed there.
  UMainBrowser::TabState state;

  // The find bar, made the first time it is wanted; it holds the text.
  FindBar& find_bar();
  FindBar* find_bar_if_made() const { return state.find_bar; }

private:
  BrowserControl* browser_;  // a child of the tab
};

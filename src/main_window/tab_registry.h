#pragma once

#include <glibmm/ustring.h>

#include <array>

namespace Gtk {
class Box;
}
class BrowserControl;
class FindBar;

// The fixed table of tabs, shared by the main window's handlers. Slots
// 0..TabsCreated-1 are filled, page i of PageControl1 is TabSheets[i] and
// holds WebBrowsers[i]; tabs are only ever added.
namespace UMainBrowser {

constexpr int MaxTabs = 12;

// What one tab last reported and what the user typed there and has not sent.
// The address box, the status bar and the progress bar show the active tab's.
struct TabState {
  Glib::ustring address;  // the page's address, or what was last sent to the tab
  Glib::ustring status;
  int progress = 0;
  bool editing = false;  // the user has changed the box and not sent it
  Glib::ustring typed;   // the box's text while editing
  bool status_held = false;  // a notice that stays until the user starts a load
  FindBar* find_bar = nullptr;  // made on the first find in the tab; it holds the text
};

// What the status bar shows for a tab: the link under the pointer (the
// tab's control's, or `link` as its event just told) over the tab's own
// status.
Glib::ustring shown_status(int tab);
Glib::ustring shown_status(int tab, const Glib::ustring& link);

extern std::array<Gtk::Box*, MaxTabs> TabSheets;
extern std::array<BrowserControl*, MaxTabs> WebBrowsers;
extern std::array<TabState, MaxTabs> TabStates;
extern int TabsCreated;

// Empties the table for a new main window.
void reset_tab_registry();

}  // namespace UMainBrowser

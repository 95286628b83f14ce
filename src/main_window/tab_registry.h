#pragma once

#include <glibmm/ustring.h>

#include <array>

namespace Gtk {
class Box;
}
class BrowserControl;
class FindBar;
class Tab;

// The fixed table of tabs, shared by the main window's handlers. Slots
// 0..TabsCreated-1 are filled, page i of PageControl1 is Tabs[i] (tab.h);
// tabs are only ever added.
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
  FindBar* find_bar = nullptr;  // the tab's own, made on the first find there; it holds the text
};

// What the status bar shows for a tab: the link under the pointer (the
// tab's control's, or `link` as its event just told) over the tab's own
// status.
Glib::ustring shown_status(int tab);
Glib::ustring shown_status(int tab, const Glib::ustring& link);

extern std::array<Tab*, MaxTabs> Tabs;
extern int TabsCreated;

// The parts of tab i, by the names the handlers have always used: its
// notebook page, its control (null for an empty slot) and its record.
struct TabSheetTable {
  Gtk::Box* operator[](int i) const;
};
struct WebBrowserTable {
  BrowserControl* operator[](int i) const;
};
struct TabStateTable {
  TabState& operator[](int i) const;
};
extern const TabSheetTable TabSheets;
extern const WebBrowserTable WebBrowsers;
extern const TabStateTable TabStates;

// Empties the table for a new main window.
void reset_tab_registry();

}  // namespace UMainBrowser

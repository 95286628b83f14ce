#pragma once

#include <array>

namespace Gtk {
class Box;
}
class BrowserControl;

// The fixed table of tabs, shared by the main window's handlers. Slots
// 0..TabsCreated-1 are filled, page i of PageControl1 is TabSheets[i] and
// holds WebBrowsers[i]; tabs are only ever added.
namespace UMainBrowser {

constexpr int MaxTabs = 12;

extern std::array<Gtk::Box*, MaxTabs> TabSheets;
extern std::array<BrowserControl*, MaxTabs> WebBrowsers;
extern int TabsCreated;

// Empties the table for a new main window.
void reset_tab_registry();

}  // namespace UMainBrowser

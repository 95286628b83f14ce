/*
 * Holds the tab slots and the lookup objects that read them afresh on each access, so they keep no
 * copies that could go stale. Indexes are not checked and must lie in 0..MaxTabs-1.
 */
#include "main_window/tab_registry.h"

#include "browser_control/browser_control.h"
#include "main_window/tab.h"

namespace UMainBrowser {

std::array<Tab*, MaxTabs> Tabs{};
int TabsCreated = 0;
const TabSheetTable TabSheets{};
const WebBrowserTable WebBrowsers{};
const TabStateTable TabStates{};

Gtk::Box* TabSheetTable::operator[](int i) const
{
  return Tabs[i];
}

BrowserControl* WebBrowserTable::operator[](int i) const
{
  return Tabs[i] ? &Tabs[i]->browser() : nullptr;
}

TabState& TabStateTable::operator[](int i) const
{
  // An empty slot has a blank record, as every slot had before its tab.
  static TabState blank;
  // Empty slots share one record, wiped on each such access, so nothing written to it lasts.
  if (!Tabs[i]) {
    blank = TabState{};
    return blank;
  }
  return Tabs[i]->state;
}

Glib::ustring shown_status(int tab, const Glib::ustring& link)
{
  return link.empty() ? TabStates[tab].status : link;
}

Glib::ustring shown_status(int tab)
{
  return shown_status(tab, WebBrowsers[tab] ? WebBrowsers[tab]->HoveredLink() : Glib::ustring());
}

// Only forgets the pointers; the tabs themselves are not destroyed here.
void reset_tab_registry()
{
  Tabs.fill(nullptr);
  TabsCreated = 0;
}

}  // namespace UMainBrowser

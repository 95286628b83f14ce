#include "main_window/tab_registry.h"

#include "browser_control/browser_control.h"

namespace UMainBrowser {

std::array<Gtk::Box*, MaxTabs> TabSheets{};
std::array<BrowserControl*, MaxTabs> WebBrowsers{};
std::array<TabState, MaxTabs> TabStates{};
int TabsCreated = 0;

Glib::ustring shown_status(int tab, const Glib::ustring& link)
{
  return link.empty() ? TabStates[tab].status : link;
}

Glib::ustring shown_status(int tab)
{
  return shown_status(tab, WebBrowsers[tab] ? WebBrowsers[tab]->HoveredLink() : Glib::ustring());
}

void reset_tab_registry()
{
  TabSheets.fill(nullptr);
  WebBrowsers.fill(nullptr);
  TabStates.fill(TabState{});
  TabsCreated = 0;
}

}  // namespace UMainBrowser

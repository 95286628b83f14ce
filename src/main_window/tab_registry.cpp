#include "main_window/tab_registry.h"

namespace UMainBrowser {

std::array<Gtk::Box*, MaxTabs> TabSheets{};
std::array<BrowserControl*, MaxTabs> WebBrowsers{};
std::array<TabState, MaxTabs> TabStates{};
int TabsCreated = 0;

void reset_tab_registry()
{
  TabSheets.fill(nullptr);
  WebBrowsers.fill(nullptr);
  TabStates.fill(TabState{});
  TabsCreated = 0;
}

}  // namespace UMainBrowser

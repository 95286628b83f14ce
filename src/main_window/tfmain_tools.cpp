// Find in page, zoom, print and page source: the tools on keys and in the
// page's context menu.
#include "prompts/find_bar.h"
#include "main_window/tab.h"
#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"
#include "site/rules.h"
#include "ui/message_box.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace UMainBrowser;

namespace {

constexpr double zoom_steps[] = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.2, 1.33, 1.5, 1.7, 2.0, 2.4, 3.0};
constexpr unsigned zoom_hint_ms = 1500;
constexpr const char* source_prefix = "view-source:";

double next_step(double level, int steps)
{
  if (steps == 0)
    return 1.0;
  if (steps > 0) {
    // The margin treats a level a hair off a step as being on it: from 1.0999999 the next step up
    // is 1.2, not 1.1. A level between steps goes to its neighbour: 1.05 gives 1.1 here and 1.0 on
    // the way down.
    for (double s : zoom_steps)
      if (s > level + 0.001)
        return s;
    return zoom_steps[std::size(zoom_steps) - 1];
  }
  for (auto s = std::rbegin(zoom_steps); s != std::rend(zoom_steps); ++s)
    if (*s < level - 0.001)
      return *s;
  return zoom_steps[0];
}

int active_tab()
{
  const int i = FMain->PageControl1->get_current_page();
  return i >= 0 && i < TabsCreated ? i : -1;
}

}  // namespace

FindBar* TFMain::find_bar() const
{
  const int i = active_tab();
  return i < 0 ? nullptr : Tabs[i]->find_bar_if_made();
}

void TFMain::find_in_page()
{
  const int i = active_tab();
  if (i >= 0)
    Tabs[i]->find_bar().open();
}

void TFMain::find_again(bool forward)
{
  const int i = active_tab();
  if (i < 0)
    return;
  // With no bar made yet there is no text to look for again, so the bar is opened and `forward`
  // goes unused.
  if (!Tabs[i]->find_bar_if_made())
    find_in_page();
  else
    Tabs[i]->find_bar().find_again(forward);
}

// The new level comes from the active tab alone and is then set in each tab of the same site: with
// the active tab at 1.0 and another at 1.5, one step up puts both at 1.1. The active tab is
// included whatever same_site() says of its address.
void TFMain::zoom_page(int steps)
{
  const int i = active_tab();
  if (i < 0)
    return;
  const std::string address = WebBrowsers[i]->LocationURL();
  const double level = next_step(WebBrowsers[i]->Zoom(), steps);
  site::for_run().zoom.choose(address, level);
  for (int t = 0; t < TabsCreated; ++t)
    if (t == i || site::Zoom::same_site(WebBrowsers[t]->LocationURL(), address))
      WebBrowsers[t]->SetZoom(level);
  show_passing_hint(*this, "Масштаб " + std::to_string(std::lround(level * 100)) + " %", zoom_hint_ms);
}

void TFMain::print_page()
{
  const int i = active_tab();
  if (i >= 0)
    WebBrowsers[i]->Print();
}

void TFMain::show_page_source()
{
  const int i = active_tab();
  if (i >= 0 && !WebBrowsers[i]->LocationURL().empty())
    open_source_tab(*WebBrowsers[i]);
}

void TFMain::open_source_tab(BrowserControl& of)
{
  const Glib::ustring address = of.LocationURL();
  const int before = TabsCreated;
  make_tab();
  if (TabsCreated == before)
    return;
  const int tab = TabsCreated - 1;
  // make_tab() has already shown the blank state, so the address goes both into the state, for
  // later tab switches, and into the box.
  TabStates[tab].address = source_prefix + BrowserControl::as_shown(address);
  ComboBoxAdres->show_address(TabStates[tab].address);
  WebBrowsers[tab]->ShowSourceOf(of);
}

// True means the text has been dealt with, even when the tab limit kept a tab from opening;
// navigate_address() then loads nothing. The prefix is matched with its case, at the very start of
// the text.
bool TFMain::open_typed_source(const Glib::ustring& typed)
{
  if (typed.compare(0, std::char_traits<char>::length(source_prefix), source_prefix) != 0)
    return false;
  const Glib::ustring address = typed.substr(std::char_traits<char>::length(source_prefix));
  // A page on show somewhere, the active tab first, is not fetched again;
  // its address may be typed as the box shows it.
  const int i = active_tab();
  // Goes once round the tabs: with four tabs and tab 2 active, t runs from 2 to 5 and visits 2, 3,
  // 0, 1. The modulus needs `i` to be 0 or more, which navigate_address() checks before it calls.
  for (int t = i; t < i + TabsCreated; ++t)
    if (const Glib::ustring on_show = WebBrowsers[t % TabsCreated]->LocationURL();
        on_show == address || BrowserControl::as_shown(on_show) == address) {
      open_source_tab(*WebBrowsers[t % TabsCreated]);
      return true;
    }
  const int before = TabsCreated;
  make_tab();
  if (TabsCreated == before)
    return true;
  // A page not open anywhere is loaded first, and its source then shown.
  const int tab = TabsCreated - 1;
  BrowserControl* browser = WebBrowsers[tab];
  TabStates[tab].address = typed;
  ComboBoxAdres->show_address(typed);
  // The handler has to disconnect itself, but its connection exists only once connect() has
  // returned; the shared holder is captured empty and filled afterwards.
  auto watch = std::make_shared<sigc::connection>();
  *watch = browser->signal_progress_change().connect([watch](BrowserControl& b, int progress, int most) {
    if (progress < most)
      return;
    // Disconnected first, so that progress raised by showing the source, or by a later load in
    // this tab, does not run this again.
    watch->disconnect();
    b.ShowSourceOf(b);
  });
  // Only now, with the handler in place, so that no progress of this load is missed.
  browser->Navigate(address);
  return true;
}

void TFMain::WebBrowser_Command(BrowserControl& Sender, BrowserControl::Command Command)
{
  // The menu and the wheel belong to the page on show.
  if (!is_active_tab(Sender))
    return;
  switch (Command) {
  case BrowserControl::Command::find: find_in_page(); break;
  case BrowserControl::Command::print: print_page(); break;
  case BrowserControl::Command::source: show_page_source(); break;
  case BrowserControl::Command::zoom_in: zoom_page(1); break;
  case BrowserControl::Command::zoom_out: zoom_page(-1); break;
  }
}

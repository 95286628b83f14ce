// What the tabs' browser controls report: loading progress and new windows.
#include "main_window/message_box.h"
#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"

#include <initializer_list>

using namespace UMainBrowser;

namespace {

constexpr const char* loading_text = " Ждите! Загружаем страничку!";
constexpr const char* loaded_text = " Загрузка завершена!";
constexpr Glib::ustring::size_type caption_length = 30;
constexpr const char* popup_blocked_text = " Всплывающее окно заблокировано";
constexpr const char* full_screen_hint = "Esc — выход из полноэкранного режима";
constexpr unsigned full_screen_hint_ms = 3000;

int tab_of(const BrowserControl& control)
{
  for (int i = 0; i < TabsCreated; ++i)
    if (WebBrowsers[i] == &control)
      return i;
  return -1;
}

Glib::ustring caption_of(const BrowserControl& control)
{
  return control.LocationName().substr(0, caption_length);
}

}  // namespace

void TFMain::WebBrowser_ProgressChange(BrowserControl& Sender, int Progress, int ProgressMax)
{
  const int active = PageControl1->get_current_page();
  const int sender = tab_of(Sender);
  // A background tab only gets its own title when its page is done; the
  // status, the bar and the address box belong to the active tab.
  if (sender != active) {
    if (Progress >= ProgressMax && sender >= 0)
      set_tab_caption(sender, caption_of(Sender));
    return;
  }

  set_status_text(loading_text);
  set_progress_position(Progress);
  if (Progress < ProgressMax)
    return;

  set_status_text(loaded_text);
  BrowserControl& browser = *WebBrowsers[active];
  set_tab_caption(active, caption_of(browser));
  ComboBoxAdres->show_address(browser.LocationURL());
  set_progress_position(0);
}

void TFMain::WebBrowser_NewWindow2(BrowserControl&, BrowserControl::Dispatch& ppDisp, bool& Cancel)
{
  if (!MNOpenWin->get_active())
    return;
  if (TabsCreated < MaxTabs) {
    make_tab();
  } else {
    const int active = PageControl1->get_current_page();
    if (active >= PageControl1->get_n_pages() - 1)
      return;
    PageControl1->set_current_page(active + 1);
  }
  Cancel = false;
  ppDisp = WebBrowsers[PageControl1->get_current_page()]->automation_object();
}

void TFMain::WebBrowser_PopupBlocked(BrowserControl& Sender)
{
  // Shown until the next progress event overwrites it.
  if (tab_of(Sender) == PageControl1->get_current_page())
    set_status_text(popup_blocked_text);
}

void TFMain::WebBrowser_FullScreen(BrowserControl& Sender, bool FullScreen)
{
  if (tab_of(Sender) != PageControl1->get_current_page() && FullScreen)
    return;
  // The engine makes the window full screen; the page alone fills it.
  for (Gtk::Widget* bar : std::initializer_list<Gtk::Widget*>{MainMenu1, CoolBar1, Panel1, StatusBarMain})
    bar->set_visible(!FullScreen);
  PageControl1->set_show_tabs(!FullScreen);
  if (FullScreen)
    show_passing_hint(*this, full_screen_hint, full_screen_hint_ms);
}

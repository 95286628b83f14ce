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
constexpr const char* download_blocked_text = " Загрузка файла заблокирована";
constexpr const char* external_blocked_text = " Открытие внешней программы заблокировано";
constexpr const char* over_http_text = " Сайт не поддерживает защищённое соединение";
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

// Every tab's events go to its own record; the box, the status and the bar
// show the active tab's.
void TFMain::WebBrowser_ProgressChange(BrowserControl& Sender, int Progress, int ProgressMax)
{
  const int tab = tab_of(Sender);
  if (tab < 0)
    return;
  TabState& state = TabStates[tab];
  const bool finished = Progress >= ProgressMax;
  if (!state.status_held)
    state.status = finished ? loaded_text : loading_text;
  state.progress = finished ? 0 : Progress;
  follow_site_zoom(tab);
  if (finished) {
    set_tab_caption(tab, caption_of(Sender));
    state.address = BrowserControl::as_shown(Sender.LocationURL());
  }
  if (tab != PageControl1->get_current_page())
    return;
  set_status_text(shown_status(state));
  set_progress_position(state.progress);
  // What the user is typing stays.
  if (finished && !state.editing)
    ComboBoxAdres->show_address(state.address);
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
    // The page a notice was about is going away.
    TabStates[active + 1].status_held = false;
    PageControl1->set_current_page(active + 1);
  }
  Cancel = false;
  ppDisp = WebBrowsers[PageControl1->get_current_page()]->automation_object();
}

void TFMain::WebBrowser_PopupBlocked(BrowserControl& Sender)
{
  hold_notice(Sender, popup_blocked_text);
}

void TFMain::WebBrowser_QuestionBlocked(BrowserControl& Sender, BrowserControl::Question Question)
{
  hold_notice(Sender, Question == BrowserControl::Question::download ? download_blocked_text : external_blocked_text);
}

void TFMain::WebBrowser_OverHttp(BrowserControl& Sender)
{
  hold_notice(Sender, over_http_text);
}

void TFMain::hold_notice(BrowserControl& sender, const Glib::ustring& notice)
{
  // The notice stays with its tab until the user starts a load there; the
  // load that blocked the request still finishing must not hide it.
  const int tab = tab_of(sender);
  if (tab < 0)
    return;
  TabStates[tab].status = notice;
  TabStates[tab].status_held = true;
  if (tab == PageControl1->get_current_page())
    set_status_text(shown_status(TabStates[tab]));
}

void TFMain::WebBrowser_LinkHover(BrowserControl& Sender, const Glib::ustring& Address)
{
  const int tab = tab_of(Sender);
  if (tab < 0)
    return;
  TabStates[tab].link = Address;
  if (tab == PageControl1->get_current_page())
    set_status_text(shown_status(TabStates[tab]));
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

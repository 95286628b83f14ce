// What the tabs' browser controls report: loading progress and new windows.
#include "ui/message_box.h"
#include "address_bar/security_popover.h"
#include "browser_control/blocked_requests.h"
#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"
#include "site/site.h"
#include "ui/image_list.h"

#include <atkmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>

#include <initializer_list>

using namespace UMainBrowser;

namespace {

constexpr const char* loading_text = " Ждите! Загружаем страничку!";
constexpr const char* loaded_text = " Загрузка завершена!";
constexpr Glib::ustring::size_type caption_length = 30;
constexpr const char* popup_blocked_text = " Всплывающее окно заблокировано";
constexpr const char* download_blocked_text = " Загрузка файла заблокирована";
constexpr const char* external_blocked_text = " Открытие внешней программы заблокировано";
constexpr const char* page_full_screen_hint = " показывает страницу во весь экран — Esc для выхода";
constexpr const char* over_http_text = " Сайт не поддерживает защищённое соединение";
constexpr unsigned full_screen_hint_ms = 3000;
constexpr const char* sound_mark_name = "TabSound";
constexpr const char* sound_mark_text = "Вкладка воспроизводит звук";

int tab_of(const BrowserControl& control)
{
  for (int i = 0; i < TabsCreated; ++i)
    if (WebBrowsers[i] == &control)
      return i;
  return -1;
}

// The characters that set or override the direction of the text after
// them: a title could turn the rest of the caption around ("…moc.knab").
bool sets_direction(gunichar c)
{
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
         c == 0x061C;
}

// Whether the box's `shown` address is on the site of the page `facts` are
// about, both read as the box reads typed text.
bool on_site_of(const Glib::ustring& shown, const ConnectionSecurity& facts)
{
  const BrowserControl::Typed typed = BrowserControl::read(shown);
  const BrowserControl::Typed page = BrowserControl::read(BrowserControl::as_shown(facts.address));
  if (!typed.target || !page.target)
    return false;
  const std::string origin = site::origin_of(typed.target->address);
  return !origin.empty() && origin == site::origin_of(page.target->address);
}

Glib::ustring caption_of(const BrowserControl& control)
{
  Glib::ustring title;
  for (gunichar c : control.LocationName())
    if (!sets_direction(c))
      title += c;
  return title.substr(0, caption_length);
}

}  // namespace

bool TFMain::is_active_tab(const BrowserControl& sender) const
{
  const int active = PageControl1->get_current_page();
  return active >= 0 && active < TabsCreated && WebBrowsers[active] == &sender;
}

void TFMain::show_lock(int index)
{
  const bool awaiting = awaiting_facts_.count(WebBrowsers[index]) > 0;
  ComboBoxAdres->show_security(awaiting ? ConnectionSecurity{} : WebBrowsers[index]->Security());
  if (awaiting && security_popover_)
    security_popover_->popdown();
}

void TFMain::lock_awaits_facts()
{
  const int active = PageControl1->get_current_page();
  if (active < 0 || active >= TabsCreated)
    return;
  if (!on_site_of(TabStates[active].address, WebBrowsers[active]->Security()))
    awaiting_facts_.insert(WebBrowsers[active]);
  show_lock(active);
}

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
  if (finished) {
    set_tab_caption(tab, caption_of(Sender));
    state.address = BrowserControl::as_shown(Sender.LocationURL());
  }
  if (!is_active_tab(Sender))
    return;
  set_status_text(shown_status(tab));
  set_progress_position(state.progress);
  if (!finished)
    return;
  // What the user is typing stays.
  if (!state.editing)
    ComboBoxAdres->show_address(state.address);
  // A load that came to nothing shows the page before again, and its lock.
  if (awaiting_facts_.count(&Sender) && on_site_of(state.address, Sender.Security())) {
    awaiting_facts_.erase(&Sender);
    show_lock(tab);
  }
}

// The caption the load's end gave, kept current, in background tabs too.
void TFMain::WebBrowser_TitleChange(BrowserControl& Sender)
{
  const int tab = tab_of(Sender);
  if (tab >= 0)
    set_tab_caption(tab, caption_of(Sender));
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

void TFMain::WebBrowser_Notice(BrowserControl& Sender, const Glib::ustring& Text)
{
  hold_notice(Sender, Text);
}

void TFMain::WebBrowser_OverHttp(BrowserControl& Sender)
{
  hold_notice(Sender, over_http_text);
}

void TFMain::WebBrowser_SecurityChange(BrowserControl& Sender, const ConnectionSecurity& Security)
{
  // The facts of the page the tab went to.
  awaiting_facts_.erase(&Sender);
  if (!is_active_tab(Sender))
    return;
  ComboBoxAdres->show_security(Security);
  // A page that changes under the popover closes it: what it shows, and
  // what its buttons would act on, was about the page before.
  if (security_popover_ && security_popover_->get_visible() &&
      (security_popover_->shown().address != Security.address || security_popover_->shown().lock != Security.lock))
    security_popover_->popdown();
}

// In the tab's tooltip, for the tab's own page, whichever tab is shown.
void TFMain::WebBrowser_Blocked(BrowserControl& Sender, int Count)
{
  const int tab = tab_of(Sender);
  if (tab < 0)
    return;
  if (security_popover_ && security_popover_->get_visible() && is_active_tab(Sender))
    security_popover_->show_blocked(Count);
  Gtk::Widget* label = PageControl1->get_tab_label(*TabSheets[tab]);
  if (!label)
    return;
  if (Count > 0)
    label->set_tooltip_text(blocked_requests_text(Count));
  else
    label->set_has_tooltip(false);
}

// A mark beside the caption of a tab that makes sound, as the big browsers
// show; the caption itself stays the page's title.
void TFMain::WebBrowser_PlayingAudio(BrowserControl& Sender, bool Playing)
{
  const int tab = tab_of(Sender);
  if (tab < 0)
    return;
  auto* box = dynamic_cast<Gtk::Box*>(PageControl1->get_tab_label(*TabSheets[tab]));
  if (!box)
    return;
  Gtk::Widget* mark = nullptr;
  for (Gtk::Widget* child : box->get_children())
    if (child->get_name() == sound_mark_name)
      mark = child;
  if (!mark) {
    if (!Playing)
      return;
    Gtk::Image* image = image_list::picture("sound.png", 16, 16, get_scale_factor());
    image->set_name(sound_mark_name);
    image->set_tooltip_text(sound_mark_text);
    image->get_accessible()->set_name(sound_mark_text);
    box->pack_end(*image, false, false);
    mark = image;
  }
  mark->set_visible(Playing);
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
  if (is_active_tab(sender))
    set_status_text(shown_status(tab));
}

void TFMain::WebBrowser_LinkHover(BrowserControl& Sender, const Glib::ustring& Address)
{
  if (is_active_tab(Sender))
    set_status_text(shown_status(tab_of(Sender), Address));
}

void TFMain::WebBrowser_FullScreen(BrowserControl& Sender, bool FullScreen)
{
  if (FullScreen && !is_active_tab(Sender))
    return;
  page_full_screen_ = FullScreen;
  // The engine makes the window full screen; the page alone fills it, and
  // the notice says whose page that is.
  const Glib::ustring hint = site::host_or_address(Sender.LocationURL()) + page_full_screen_hint;
  show_full_screen(FullScreen || window_full_screen_, FullScreen ? &hint : nullptr);
}

void TFMain::show_full_screen(bool on, const Glib::ustring* hint)
{
  for (Gtk::Widget* bar : std::initializer_list<Gtk::Widget*>{MainMenu1, CoolBar1, Panel1, StatusBarMain})
    bar->set_visible(!on);
  PageControl1->set_show_tabs(!on);
  if (on && hint)
    show_passing_hint(*this, *hint, full_screen_hint_ms);
}

// The tab set: creating tabs and the commands that act on the active one.
#include "address_bar/security_popover.h"
#include "main_window/tab.h"
#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"
#include "ui/image_list.h"
#include "ui/message_box.h"

#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

using namespace UMainBrowser;

namespace {

constexpr const char* new_tab_caption = "Новая вкладка";
constexpr const char* tab_limit_text = " Открыто максимальное кол.вкладок!\n Используйте созданные вкладки!";

// Null when no tab is active: get_current_page() gives -1 for an empty notebook, and a page that
// make_tab() has appended but not yet counted is turned away too.
BrowserControl* active_browser()
{
  const int i = FMain->PageControl1->get_current_page();
  return i >= 0 && i < TabsCreated ? WebBrowsers[i] : nullptr;
}

// The active tab's browser, for a load the user starts: the tab's notice
// has been seen and may go.
BrowserControl* user_load_in_active_tab()
{
  const int i = FMain->PageControl1->get_current_page();
  if (i < 0 || i >= TabsCreated)
    return nullptr;
  TabStates[i].status_held = false;
  return WebBrowsers[i];
}

// A tab shows an icon and a caption; its accessible name is the caption.
Gtk::Widget* make_tab_label(Gtk::Image* icon, const Glib::ustring& caption)
{
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  box->pack_start(*icon, false, false);
  box->pack_start(*Gtk::manage(new Gtk::Label(caption)), false, false);
  box->show_all();
  return box;
}

// Finds the label by its type among the children of the box make_tab_label() built, so the icon
// may come before or after it. Null when the tab's label is no such box; `index` must be that of
// an existing page.
Gtk::Label* caption_label(Gtk::Notebook& pages, int index)
{
  auto* box = dynamic_cast<Gtk::Box*>(pages.get_tab_label(*pages.get_nth_page(index)));
  if (!box)
    return nullptr;
  for (auto* child : box->get_children())
    if (auto* label = dynamic_cast<Gtk::Label*>(child))
      return label;
  return nullptr;
}

}  // namespace

// Appends a blank tab and makes it the active one, at index TabsCreated - 1 on return. At the
// limit it tells the user and leaves TabsCreated as it was; it returns nothing, so callers compare
// the count before and after to learn whether there is a new tab.
void TFMain::make_tab()
{
  if (TabsCreated >= MaxTabs) {
    show_message(this, tab_limit_text);
    return;
  }

  // Managed, so the notebook owns the tab once it is appended; Tabs keeps a plain pointer. The
  // number handed over counts from 1: with two pages open the new tab gets 3.
  auto* tab = Gtk::manage(new Tab(PageControl1->get_n_pages() + 1));
  Tabs[TabsCreated] = tab;
  PageControl1->append_page(*tab, *make_tab_label(image_list::image(ImageListMain, 18, 16, 16, get_scale_factor()),
                                                   new_tab_caption));
  BrowserControl* browser = &tab->browser();
  browser->signal_progress_change().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_ProgressChange));
  browser->signal_title_change().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_TitleChange));
  browser->signal_new_window2().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_NewWindow2));
  browser->signal_popup_blocked().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_PopupBlocked));
  browser->signal_question_blocked().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_QuestionBlocked));
  browser->signal_full_screen().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_FullScreen));
  browser->signal_link_hover().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_LinkHover));
  browser->signal_command().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_Command));
  browser->signal_notice().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_Notice));
  browser->signal_over_http().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_OverHttp));
  browser->signal_security_change().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_SecurityChange));
  browser->signal_blocked().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_Blocked));
  browser->signal_playing_audio().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_PlayingAudio));
  // Must come before the switch below: a GtkNotebook refuses to switch to a page whose child is
  // not visible.
  tab->show_all();

  // The count goes up only after the switch, so PageControl1Change() passes over the new page: for
  // a third tab it gets page 2 while TabsCreated is still 2. The state is therefore shown by hand
  // once the tab counts.
  PageControl1->set_current_page(TabsCreated);
  ++TabsCreated;
  show_tab_state(TabsCreated - 1);
}

void TFMain::navigate_address()
{
  navigate_address(BrowserControl::read(ComboBoxAdres->get_entry_text()));
}

void TFMain::navigate_address(const BrowserControl::Typed& typed)
{
  const int i = PageControl1->get_current_page();
  if (i < 0 || i >= TabsCreated)
    return;
  // Asked before any state is written: a view-source: address goes to a tab of its own, and the
  // active tab keeps its address and any text being typed.
  if (open_typed_source(typed.shown))
    return;
  TabState& state = TabStates[i];
  // With editing ended, show_tab_state() shows this address, and no longer the typed text, when
  // the user comes back to the tab.
  state.address = typed.shown;
  state.editing = false;
  state.typed.clear();
  state.status_held = false;
  WebBrowsers[i]->Navigate(typed);
}

void TFMain::MNewListClick()
{
  const int before = TabsCreated;
  make_tab();
  // A blank tab waits for an address.
  if (TabsCreated > before)
    ComboBoxAdres->get_entry()->grab_focus();
}

void TFMain::MBackClick()
{
  if (BrowserControl* browser = user_load_in_active_tab())
    browser->GoBack();
}

void TFMain::MForwardClick()
{
  if (BrowserControl* browser = user_load_in_active_tab())
    browser->GoForward();
}

// Starts no load, so it takes active_browser() and leaves a held status notice in place.
void TFMain::MStopClick()
{
  if (BrowserControl* browser = active_browser())
    browser->Stop();
}

void TFMain::MRenewClick()
{
  if (BrowserControl* browser = user_load_in_active_tab())
    browser->Refresh();
}

void TFMain::reload_bypassing_cache()
{
  if (BrowserControl* browser = user_load_in_active_tab())
    browser->ReloadBypassingCache();
}

void TFMain::PageControl1Change(Gtk::Widget*, guint page_num)
{
  // Also raised while a tab is being made, and while the window is taken
  // down, when there is nothing to show.
  if (static_cast<int>(page_num) < TabsCreated)
    show_tab_state(page_num);
}

// Puts the stored state of one tab into the widgets all tabs share: address box, status text,
// progress and lock. `index` must be below TabsCreated.
void TFMain::show_tab_state(int index)
{
  const TabState& state = TabStates[index];
  // An address half typed in this tab comes back as it was left.
  ComboBoxAdres->show_address(state.editing ? state.typed : state.address);
  set_status_text(shown_status(index));
  set_progress_position(state.progress);
  show_lock(index);
  // What the popover told was about the tab left.
  if (security_popover_)
    security_popover_->popdown();
}

void TFMain::ComboBoxAdresLockClick()
{
  const int i = PageControl1->get_current_page();
  if (i < 0 || i >= TabsCreated || WebBrowsers[i]->Security().lock == ConnectionSecurity::Lock::none)
    return;
  // Made at the first click and kept for later ones; what it tells is read afresh from the active
  // tab each time it opens.
  if (!security_popover_)
    security_popover_ = SecurityPopover::create(*ComboBoxAdres->get_entry());
  security_popover_->open(WebBrowsers[i]->Security(), WebBrowsers[i]->Blocked(), ComboBoxAdres->lock_area());
}

// Opens a dropped address in a new tab. At the tab limit it stops there, or the address would load
// over the page in the active tab.
void TFMain::PageControl1DragDrop(const Glib::ustring& address)
{
  const int before = TabsCreated;
  make_tab();
  if (TabsCreated == before)
    return;
  // navigate_address() reads the box, so the address goes there first and is then treated just
  // like a typed one.
  ComboBoxAdres->show_address(address);
  navigate_address();
}

Glib::ustring TFMain::tab_caption(int index) const
{
  auto* label = caption_label(*PageControl1, index);
  return label ? label->get_text() : Glib::ustring();
}

void TFMain::set_tab_caption(int index, const Glib::ustring& caption)
{
  if (auto* label = caption_label(*PageControl1, index))
    label->set_text(caption);
}

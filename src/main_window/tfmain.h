#pragma once

// main_window/: the main window, its tabs, its keys and actions, its handlers.

#include "browser_control/browser_control.h"
#include "address_bar/address_box.h"
#include "ui/deferred_dialog.h"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/checkmenuitem.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/fontchooserdialog.h>
#include <gtkmm/liststore.h>
#include <gtkmm/menubar.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/notebook.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/separatormenuitem.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/statusbar.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/window.h>

#include <memory>
#include <set>
#include <vector>

// The program's one main window: menu, band bar, tabs, progress and status,
// with the handlers of all of them. The tab table is module state
// (tab_registry.h), not part of the window.
class FindBar;
class SecurityPopover;

class TFMain : public Gtk::Window {
public:
  static constexpr const char* ui_resource = "/org/example/talvira/main_window/main_window.ui";

  // Loads the window from its definition; FormCreate runs on the way.
  // `first_address` replaces the home page in the first tab when not empty.
  static std::unique_ptr<TFMain> create(const Glib::ustring& first_address = {});

  TFMain(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& ui, const Glib::ustring& first_address);
  ~TFMain() override;

  // Window creation: size, first tab, first load.
  void FormCreate();

  // Commands.
  void MNewListClick();
  void MDelListClick();
  void MExidClick();
  void MBackClick();
  void MForwardClick();
  void MStopClick();
  void MRenewClick();
  void MOProgrammeClick();
  void SBVornixClick();
  void SBYandexClick();
  void SBGoogleClick();
  void SBMailClick();
  void SBKontaktClick();
  bool ComboBoxAdresKeyDown(GdkEventKey* event);
  void ComboBoxAdresClick();
  void ComboBoxAdresChange();
  void PageControl1Change(Gtk::Widget* page, guint page_num);
  // A link or an address text dropped on the box or on the tab strip.
  void ComboBoxAdresDragDrop(const Glib::ustring& address);
  void PageControl1DragDrop(const Glib::ustring& address);

  // Events of every tab's browser control.
  void WebBrowser_ProgressChange(BrowserControl& Sender, int Progress, int ProgressMax);
  void WebBrowser_TitleChange(BrowserControl& Sender);
  void WebBrowser_NewWindow2(BrowserControl& Sender, BrowserControl::Dispatch& ppDisp,
                             bool& Cancel);
  void WebBrowser_PopupBlocked(BrowserControl& Sender);
  void WebBrowser_QuestionBlocked(BrowserControl& Sender, BrowserControl::Question Question);
  void WebBrowser_FullScreen(BrowserControl& Sender, bool FullScreen);
  // The address of the link under the pointer; empty once it leaves the link.
  void WebBrowser_LinkHover(BrowserControl& Sender, const Glib::ustring& Address);
  void WebBrowser_Command(BrowserControl& Sender, BrowserControl::Command Command);
  void WebBrowser_Notice(BrowserControl& Sender, const Glib::ustring& Text);
  void WebBrowser_OverHttp(BrowserControl& Sender);
  void WebBrowser_SecurityChange(BrowserControl& Sender, const ConnectionSecurity& Security);
  // The user clicked the lock in the address box.
  void ComboBoxAdresLockClick();
  // How many requests to ads and trackers the tab's page was kept from.
  void WebBrowser_Blocked(BrowserControl& Sender, int Count);
  void WebBrowser_PlayingAudio(BrowserControl& Sender, bool Playing);

  // The browser's keys, wherever the focus is in the window.
  bool FMainKeyDown(GdkEventKey* event);

  // One of the browser's keys as a Latin keyboard layout names it, with
  // exactly these modifiers, and the window's action it does, as a detailed
  // name ("win.select-tab(2)"). The first key of an action labels the menu
  // item that has that action.
  struct BrowserKey {
    guint key;
    guint mods;
    const char* action;
  };
  static const std::vector<BrowserKey>& browser_keys();
  // The first key of the detailed `action`, or null.
  static const BrowserKey* key_of(const Glib::ustring& action);
  // The key of the table `event` presses, whichever keyboard layout is on;
  // null for none.
  static const BrowserKey* browser_key(const GdkEventKey* event);

  // The tools on keys and in the page's context menu, for the active tab.
  void find_in_page();
  void find_again(bool forward);
  void zoom_page(int steps);  // 0: back to the page's own size
  void print_page();
  void show_page_source();
  // The active tab's find bar, or null while it has none.
  FindBar* find_bar() const;
  // The lock's popover, or null until the lock is first clicked.
  SecurityPopover* security_popover() const { return security_popover_.get(); }

  void make_tab();

  // What the tab strip and the status bar show, for the handlers and tests.
  Glib::ustring tab_caption(int index) const;
  Glib::ustring status_text() const;
  int progress_position() const;

  // The window's parts, by their names in the definition.
  Gtk::Box* CoolBar1;
  Gtk::Toolbar* ToolBar2;
  Gtk::ToolButton* TBBack;
  Gtk::ToolButton* TBForward;
  Gtk::ToolButton* TBStop;
  Gtk::ToolButton* TBRenew;
  AddressBox* ComboBoxAdres;
  Gtk::Toolbar* ToolBar1;
  Gtk::Button* SpeedButton1;
  Gtk::SeparatorToolItem* ToolButton1;
  Gtk::Button* SBVornix;
  Gtk::SeparatorToolItem* ToolButton3;
  Gtk::Button* SBYandex;
  Gtk::Button* SBGoogle;
  Gtk::Button* SBMail;
  Gtk::Button* SBKontakt;
  Gtk::SeparatorToolItem* ToolButton2;
  Gtk::Notebook* PageControl1;
  Gtk::Box* Panel1;
  Gtk::ProgressBar* ProgressBarLoad;
  Gtk::Statusbar* StatusBarMain;
  Glib::RefPtr<Gtk::ListStore> ImageListMain;
  Glib::RefPtr<Gtk::ListStore> ImageIndexNavigaciy;
  Gtk::MenuBar* MainMenu1;
  DeferredDialog<Gtk::FontChooserDialog> FontDialogMain;

  Gtk::MenuItem* N1;
  Gtk::MenuItem* MNewList;
  Gtk::MenuItem* MDelList;
  Gtk::SeparatorMenuItem* N6;
  Gtk::MenuItem* MExid;
  Gtk::MenuItem* N2;
  Gtk::MenuItem* MBack;
  Gtk::MenuItem* MForward;
  Gtk::MenuItem* MStop;
  Gtk::MenuItem* MRenew;
  Gtk::MenuItem* N4;
  Gtk::CheckMenuItem* MNOpenWin;
  Gtk::MenuItem* N5;
  Gtk::MenuItem* N3;
  Gtk::MenuItem* MOProgramme;

private:
  // The window's commands as named actions, "win.back" and the rest, for
  // the keys, the menu items and the buttons alike.
  void add_actions();
  void run_action(const Glib::ustring& detailed);
  // Whether `sender` is the active tab's control: the box, the status and
  // the bar show only its events.
  bool is_active_tab(const BrowserControl& sender) const;
  // The lock for tab `index`, which must be active: its page's, unless the
  // box stands for an address the user sent there that no facts are about yet.
  void show_lock(int index);
  // After the user sends the active tab to the box's address: until facts
  // arrive for it, the lock of the page before is not the address's.
  void lock_awaits_facts();
  // Shows `notice` in `sender`'s tab until the user loads there again.
  void hold_notice(BrowserControl& sender, const Glib::ustring& notice);
  void navigate_address();
  // Loads typed text in the active tab, whose record shows it as the box
  // does: without the password an address may carry.
  void navigate_address(const BrowserControl::Typed& typed);
  // Remembers the box's text if it is new, then loads it: what Enter does.
  void send_address();
  // Shows tab `index`'s record in the box, the status bar and the bar.
  void show_tab_state(int index);
  void accept_dropped_addresses(Gtk::Widget& target, void (TFMain::*dropped)(const Glib::ustring&));
  void open_quick_link(const Gtk::Button& link);
  void set_tab_caption(int index, const Glib::ustring& caption);
  void set_status_text(const Glib::ustring& text);
  void set_progress_position(int position);
  // Gives tab `index` the zoom its site has for the run.
  // Opens a new tab showing the source of what `of` shows.
  void open_source_tab(BrowserControl& of);
  // "view-source:ADDRESS" typed in the box: true when it was that.
  bool open_typed_source(const Glib::ustring& typed);
  void toggle_window_full_screen();
  // The bars give the page the whole window, or come back; `hint`, when
  // given, passes over the window.
  void show_full_screen(bool on, const Glib::ustring* hint);
  bool escape_pressed(int active);
  void focus_address_box();
  void select_tab(int index);
  void select_tab_after(int step);  // wrapping
  void reload_bypassing_cache();

  static constexpr const char* window_full_screen_hint = "Esc — выход из полноэкранного режима";
  std::unique_ptr<SecurityPopover> security_popover_;
  Glib::RefPtr<Gio::SimpleActionGroup> actions_;
  // The tabs sent to an address of another site than their page's lock.
  std::set<const BrowserControl*> awaiting_facts_;
  bool window_full_screen_ = false;  // by F11
  bool page_full_screen_ = false;    // the active tab's page asked for it
};

// The one main window, set before its creation handler runs.
extern TFMain* FMain;

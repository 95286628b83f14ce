// The keys every browser has, wherever the focus is in the window, from one
// table of the window's actions that also labels the menu items doing the same.
#include "prompts/find_bar.h"
#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/entry.h>

#include <string>

using namespace UMainBrowser;

namespace {

constexpr guint ctrl = GDK_CONTROL_MASK;
constexpr guint shift = GDK_SHIFT_MASK;
constexpr guint alt = GDK_MOD1_MASK;

bool is_browser_key(guint keyval)
{
  for (const TFMain::BrowserKey& k : TFMain::browser_keys())
    if (k.key == keyval)
      return true;
  return false;
}

// The key as a Latin layout names it, as the toolkit's own accelerators
// match: Ctrl+T is Ctrl+T on the key marked Е too, whichever layouts are set
// up and in whatever order. A key that is itself Latin, or one of ours, stays
// as it is; otherwise the first layout whose symbol on that key is one of our
// keys names it.
guint latin_keyval(const GdkEventKey* event)
{
  const guint keyval = gdk_keyval_to_lower(event->keyval);
  if (keyval < 0x100 || is_browser_key(keyval))
    return keyval;
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint n = 0;
  if (!gdk_keymap_get_entries_for_keycode(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          event->hardware_keycode, &keys, &keyvals, &n))
    return keyval;
  const int level = (event->state & GDK_SHIFT_MASK) ? 1 : 0;
  guint found = keyval;
  int found_group = G_MAXINT;
  for (gint i = 0; i < n; ++i) {
    const guint latin = gdk_keyval_to_lower(keyvals[i]);
    if (keys[i].level == level && keys[i].group < found_group && latin < 0x100 && is_browser_key(latin)) {
      found = latin;
      found_group = keys[i].group;
    }
  }
  g_free(keys);
  g_free(keyvals);
  return found;
}

}  // namespace

const std::vector<TFMain::BrowserKey>& TFMain::browser_keys()
{
  static const std::vector<BrowserKey> keys = {
    // Esc is the window's own business (see FMainKeyDown); listed to label Stop.
    {GDK_KEY_Escape, 0, "win.stop"},
    {GDK_KEY_t, ctrl, "win.new-tab"},
    {GDK_KEY_Left, alt, "win.back"},
    {GDK_KEY_Right, alt, "win.forward"},
    {GDK_KEY_F5, 0, "win.reload"},
    {GDK_KEY_r, ctrl, "win.reload"},
    {GDK_KEY_F5, ctrl, "win.reload-bypassing-cache"},
    {GDK_KEY_r, ctrl | shift, "win.reload-bypassing-cache"},
    {GDK_KEY_l, ctrl, "win.focus-address"},
    {GDK_KEY_d, alt, "win.focus-address"},
    {GDK_KEY_F6, 0, "win.focus-address"},
    {GDK_KEY_Tab, ctrl, "win.next-tab"},
    {GDK_KEY_Page_Down, ctrl, "win.next-tab"},
    {GDK_KEY_KP_Page_Down, ctrl, "win.next-tab"},
    {GDK_KEY_Tab, ctrl | shift, "win.previous-tab"},
    {GDK_KEY_ISO_Left_Tab, ctrl | shift, "win.previous-tab"},
    {GDK_KEY_ISO_Left_Tab, ctrl, "win.previous-tab"},
    {GDK_KEY_Page_Up, ctrl, "win.previous-tab"},
    {GDK_KEY_KP_Page_Up, ctrl, "win.previous-tab"},
    {GDK_KEY_9, alt, "win.last-tab"},
    {GDK_KEY_f, ctrl, "win.find"},
    {GDK_KEY_F3, 0, "win.find-next"},
    {GDK_KEY_F3, shift, "win.find-previous"},
    {GDK_KEY_plus, ctrl, "win.zoom-in"},
    {GDK_KEY_plus, ctrl | shift, "win.zoom-in"},
    {GDK_KEY_equal, ctrl, "win.zoom-in"},
    {GDK_KEY_equal, ctrl | shift, "win.zoom-in"},
    {GDK_KEY_KP_Add, ctrl, "win.zoom-in"},
    {GDK_KEY_minus, ctrl, "win.zoom-out"},
    {GDK_KEY_KP_Subtract, ctrl, "win.zoom-out"},
    {GDK_KEY_0, ctrl, "win.zoom-reset"},
    {GDK_KEY_KP_0, ctrl, "win.zoom-reset"},
    {GDK_KEY_p, ctrl, "win.print"},
    {GDK_KEY_u, ctrl, "win.view-source"},
    {GDK_KEY_y, ctrl | shift, "win.downloads"},
    {GDK_KEY_F11, 0, "win.full-screen"},
    {GDK_KEY_q, ctrl, "win.quit"},
    // Alt+1 … Alt+8: that tab.
    {GDK_KEY_1, alt, "win.select-tab(0)"},
    {GDK_KEY_2, alt, "win.select-tab(1)"},
    {GDK_KEY_3, alt, "win.select-tab(2)"},
    {GDK_KEY_4, alt, "win.select-tab(3)"},
    {GDK_KEY_5, alt, "win.select-tab(4)"},
    {GDK_KEY_6, alt, "win.select-tab(5)"},
    {GDK_KEY_7, alt, "win.select-tab(6)"},
    {GDK_KEY_8, alt, "win.select-tab(7)"},
  };
  return keys;
}

const TFMain::BrowserKey* TFMain::key_of(const Glib::ustring& action)
{
  for (const BrowserKey& k : browser_keys())
    if (action == k.action)
      return &k;
  return nullptr;
}

const TFMain::BrowserKey* TFMain::browser_key(const GdkEventKey* event)
{
  const guint mods = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
  const guint key = latin_keyval(event);
  for (const BrowserKey& k : browser_keys())
    if (k.key == key && k.mods == mods)
      return &k;
  return nullptr;
}

void TFMain::add_actions()
{
  actions_ = Gio::SimpleActionGroup::create();
  // The slots end with the window.
  const auto add = [this](const char* name, void (TFMain::*command)()) {
    actions_->add_action(name, sigc::mem_fun(*this, command));
  };
  add("new-tab", &TFMain::MNewListClick);
  add("close-tab", &TFMain::MDelListClick);
  add("quit", &TFMain::MExidClick);
  add("back", &TFMain::MBackClick);
  add("forward", &TFMain::MForwardClick);
  add("stop", &TFMain::MStopClick);
  add("reload", &TFMain::MRenewClick);
  add("about", &TFMain::MOProgrammeClick);
  add("reload-bypassing-cache", &TFMain::reload_bypassing_cache);
  add("focus-address", &TFMain::focus_address_box);
  add("find", &TFMain::find_in_page);
  add("print", &TFMain::print_page);
  add("view-source", &TFMain::show_page_source);
  add("full-screen", &TFMain::toggle_window_full_screen);
  const auto add_call = [this](const char* name, auto call) {
    actions_->add_action(name, sigc::track_obj(call, *this));
  };
  add_call("next-tab", [this] { select_tab_after(1); });
  add_call("previous-tab", [this] { select_tab_after(-1); });
  add_call("last-tab", [this] { select_tab(TabsCreated - 1); });
  add_call("find-next", [this] { find_again(true); });
  add_call("find-previous", [this] { find_again(false); });
  add_call("zoom-in", [this] { zoom_page(1); });
  add_call("zoom-out", [this] { zoom_page(-1); });
  add_call("zoom-reset", [this] { zoom_page(0); });
  add_call("downloads", [this] { BrowserControl::show_downloads(*this); });
  actions_->add_action_with_parameter("select-tab", Glib::VARIANT_TYPE_INT32,
                                      sigc::track_obj([this](const Glib::VariantBase& tab) {
    select_tab(Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(tab).get());
  }, *this));
  insert_action_group("win", actions_);
}

void TFMain::run_action(const Glib::ustring& detailed)
{
  Glib::ustring name;
  Glib::VariantBase target;
  Gio::Action::parse_detailed_name_variant(detailed, name, target);
  // Only the window's own group is "win".
  actions_->activate_action(name.substr(std::char_traits<char>::length("win.")), target);
}

bool TFMain::FMainKeyDown(GdkEventKey* event)
{
  const BrowserKey* k = browser_key(event);
  const int active = PageControl1->get_current_page();
  if (!k || active < 0 || active >= TabsCreated)
    return false;

  if (k->key == GDK_KEY_Escape && k->mods == 0)
    return escape_pressed(active);

  // The browser's keys are the browser's: a page in full screen gives the
  // window back first and never sees them.
  if (page_full_screen_)
    WebBrowsers[active]->LeaveFullScreen();
  run_action(k->action);
  return true;
}

bool TFMain::escape_pressed(int active)
{
  if (window_full_screen_) {
    toggle_window_full_screen();
    return true;
  }
  if (page_full_screen_) {
    WebBrowsers[active]->LeaveFullScreen();
    return true;
  }
  // An edited address box goes back to the page's address.
  if (get_focus() == ComboBoxAdres->get_entry() && TabStates[active].editing)
    return false;
  if (WebBrowsers[active]->Busy())
    MStopClick();
  if (FindBar* bar = TabStates[active].find_bar; bar && bar->get_visible()) {
    bar->close();
    return true;
  }
  // The page, or the widget, sees Escape too.
  return false;
}

void TFMain::focus_address_box()
{
  ComboBoxAdres->get_entry()->grab_focus();
  ComboBoxAdres->get_entry()->select_region(0, -1);
}

void TFMain::select_tab(int index)
{
  if (index < TabsCreated)
    PageControl1->set_current_page(index);
}

void TFMain::select_tab_after(int step)
{
  const int active = PageControl1->get_current_page();
  PageControl1->set_current_page((active + TabsCreated + step) % TabsCreated);
}

void TFMain::toggle_window_full_screen()
{
  window_full_screen_ = !window_full_screen_;
  if (window_full_screen_)
    fullscreen();
  else
    unfullscreen();
  const Glib::ustring hint = window_full_screen_hint;
  show_full_screen(window_full_screen_, &hint);
}

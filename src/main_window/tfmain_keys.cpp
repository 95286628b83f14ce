// The keys every browser has, wherever the focus is in the window, from one
// table that also labels the menu items doing the same.
#include "prompts/find_bar.h"
#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/entry.h>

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
  static const std::vector<BrowserKey> keys = [] {
    std::vector<BrowserKey> k = {
      // Esc is the window's own business (see FMainKeyDown); listed to label Stop.
      {GDK_KEY_Escape, 0, nullptr, &TFMain::MStop},
      {GDK_KEY_t, ctrl, [](TFMain& w) { w.MNewListClick(); }, &TFMain::MNewList},
      {GDK_KEY_Left, alt, [](TFMain& w) { w.MBackClick(); }, &TFMain::MBack},
      {GDK_KEY_Right, alt, [](TFMain& w) { w.MForwardClick(); }, &TFMain::MForward},
      {GDK_KEY_F5, 0, [](TFMain& w) { w.MRenewClick(); }, &TFMain::MRenew},
      {GDK_KEY_r, ctrl, [](TFMain& w) { w.MRenewClick(); }, nullptr},
      {GDK_KEY_F5, ctrl, [](TFMain& w) { w.reload_bypassing_cache(); }, nullptr},
      {GDK_KEY_r, ctrl | shift, [](TFMain& w) { w.reload_bypassing_cache(); }, nullptr},
      {GDK_KEY_l, ctrl, [](TFMain& w) { w.focus_address_box(); }, nullptr},
      {GDK_KEY_d, alt, [](TFMain& w) { w.focus_address_box(); }, nullptr},
      {GDK_KEY_F6, 0, [](TFMain& w) { w.focus_address_box(); }, nullptr},
      {GDK_KEY_Tab, ctrl, [](TFMain& w) { w.select_tab_after(1); }, nullptr},
      {GDK_KEY_Page_Down, ctrl, [](TFMain& w) { w.select_tab_after(1); }, nullptr},
      {GDK_KEY_KP_Page_Down, ctrl, [](TFMain& w) { w.select_tab_after(1); }, nullptr},
      {GDK_KEY_Tab, ctrl | shift, [](TFMain& w) { w.select_tab_after(-1); }, nullptr},
      {GDK_KEY_ISO_Left_Tab, ctrl | shift, [](TFMain& w) { w.select_tab_after(-1); }, nullptr},
      {GDK_KEY_ISO_Left_Tab, ctrl, [](TFMain& w) { w.select_tab_after(-1); }, nullptr},
      {GDK_KEY_Page_Up, ctrl, [](TFMain& w) { w.select_tab_after(-1); }, nullptr},
      {GDK_KEY_KP_Page_Up, ctrl, [](TFMain& w) { w.select_tab_after(-1); }, nullptr},
      {GDK_KEY_9, alt, [](TFMain& w) { w.PageControl1->set_current_page(TabsCreated - 1); }, nullptr},
      {GDK_KEY_f, ctrl, [](TFMain& w) { w.find_in_page(); }, nullptr},
      {GDK_KEY_F3, 0, [](TFMain& w) { w.find_again(true); }, nullptr},
      {GDK_KEY_F3, shift, [](TFMain& w) { w.find_again(false); }, nullptr},
      {GDK_KEY_plus, ctrl, [](TFMain& w) { w.zoom_page(1); }, nullptr},
      {GDK_KEY_plus, ctrl | shift, [](TFMain& w) { w.zoom_page(1); }, nullptr},
      {GDK_KEY_equal, ctrl, [](TFMain& w) { w.zoom_page(1); }, nullptr},
      {GDK_KEY_equal, ctrl | shift, [](TFMain& w) { w.zoom_page(1); }, nullptr},
      {GDK_KEY_KP_Add, ctrl, [](TFMain& w) { w.zoom_page(1); }, nullptr},
      {GDK_KEY_minus, ctrl, [](TFMain& w) { w.zoom_page(-1); }, nullptr},
      {GDK_KEY_KP_Subtract, ctrl, [](TFMain& w) { w.zoom_page(-1); }, nullptr},
      {GDK_KEY_0, ctrl, [](TFMain& w) { w.zoom_page(0); }, nullptr},
      {GDK_KEY_KP_0, ctrl, [](TFMain& w) { w.zoom_page(0); }, nullptr},
      {GDK_KEY_p, ctrl, [](TFMain& w) { w.print_page(); }, nullptr},
      {GDK_KEY_u, ctrl, [](TFMain& w) { w.show_page_source(); }, nullptr},
      {GDK_KEY_y, ctrl | shift, [](TFMain& w) { BrowserControl::show_downloads(w); }, nullptr},
      {GDK_KEY_F11, 0, [](TFMain& w) { w.toggle_window_full_screen(); }, nullptr},
      {GDK_KEY_q, ctrl, [](TFMain& w) { w.MExidClick(); }, &TFMain::MExid},
    };
    // Alt+1 … Alt+8: that tab.
    static constexpr void (*to_tab[])(TFMain&) = {
      [](TFMain& w) { w.select_tab(0); }, [](TFMain& w) { w.select_tab(1); }, [](TFMain& w) { w.select_tab(2); },
      [](TFMain& w) { w.select_tab(3); }, [](TFMain& w) { w.select_tab(4); }, [](TFMain& w) { w.select_tab(5); },
      [](TFMain& w) { w.select_tab(6); }, [](TFMain& w) { w.select_tab(7); },
    };
    for (guint n = 0; n < 8; ++n)
      k.push_back({GDK_KEY_1 + n, alt, to_tab[n], nullptr});
    return k;
  }();
  return keys;
}

const TFMain::BrowserKey* TFMain::key_of(Gtk::MenuItem* TFMain::*item)
{
  for (const BrowserKey& k : browser_keys())
    if (k.item == item)
      return &k;
  return nullptr;
}

const TFMain::BrowserKey* TFMain::browser_key(const GdkEventKey* event)
{
  const guint mods = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
  const guint key = latin_keyval(event);
  for (const BrowserKey& k : browser_keys())
    if (k.key == key && k.mods == mods && (k.act || key == GDK_KEY_Escape))
      return &k;
  return nullptr;
}

bool TFMain::FMainKeyDown(GdkEventKey* event)
{
  const BrowserKey* k = browser_key(event);
  const int active = PageControl1->get_current_page();
  if (!k || active < 0 || active >= TabsCreated)
    return false;

  if (!k->act)
    return escape_pressed(active);

  // The browser's keys are the browser's: a page in full screen gives the
  // window back first and never sees them.
  if (page_full_screen_)
    WebBrowsers[active]->LeaveFullScreen();
  k->act(*this);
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

// The keys every browser has, wherever the focus is in the window.
#include "main_window/find_bar.h"
#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/entry.h>

#include <initializer_list>

using namespace UMainBrowser;

namespace {

// The window is full screen by F11 (not by a page's request).
bool window_full_screen = false;

// The key as the first keyboard layout names it: Ctrl+T is Ctrl+T with the
// Russian layout on too.
guint latin_keyval(const GdkEventKey* event)
{
  guint keyval = event->keyval;
  if (keyval < 0x100 || event->group == 0)
    return gdk_keyval_to_lower(keyval);
  guint first = 0;
  if (gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          event->hardware_keycode, GdkModifierType(event->state & GDK_SHIFT_MASK),
                                          0, &first, nullptr, nullptr, nullptr))
    keyval = first;
  return gdk_keyval_to_lower(keyval);
}

}  // namespace

bool TFMain::FMainKeyDown(GdkEventKey* event)
{
  const guint mods = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
  const bool ctrl = mods == GDK_CONTROL_MASK;
  const bool ctrl_shift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  const bool alt = mods == GDK_MOD1_MASK;
  const bool plain = mods == 0;
  const guint key = latin_keyval(event);
  const int active = PageControl1->get_current_page();
  if (active < 0 || active >= TabsCreated)
    return false;

  if (key == GDK_KEY_Escape && plain) {
    if (window_full_screen) {
      toggle_window_full_screen();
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

  if ((ctrl && key == GDK_KEY_t)) MNewListClick();
  else if (alt && key == GDK_KEY_Left) MBackClick();
  else if (alt && key == GDK_KEY_Right) MForwardClick();
  else if ((plain && key == GDK_KEY_F5) || (ctrl && key == GDK_KEY_r)) MRenewClick();
  else if ((ctrl && key == GDK_KEY_F5) || (ctrl_shift && key == GDK_KEY_r)) reload_bypassing_cache();
  else if ((ctrl && key == GDK_KEY_l) || (alt && key == GDK_KEY_d) || (plain && key == GDK_KEY_F6)) {
    ComboBoxAdres->get_entry()->grab_focus();
    ComboBoxAdres->get_entry()->select_region(0, -1);
  } else if ((ctrl && (key == GDK_KEY_Tab || key == GDK_KEY_Page_Down || key == GDK_KEY_KP_Page_Down)))
    PageControl1->set_current_page((active + 1) % TabsCreated);
  else if ((ctrl_shift && (key == GDK_KEY_Tab || key == GDK_KEY_ISO_Left_Tab)) ||
           (ctrl && (key == GDK_KEY_ISO_Left_Tab || key == GDK_KEY_Page_Up || key == GDK_KEY_KP_Page_Up)))
    PageControl1->set_current_page((active + TabsCreated - 1) % TabsCreated);
  else if (alt && key >= GDK_KEY_1 && key <= GDK_KEY_8) {
    const int tab = static_cast<int>(key - GDK_KEY_1);
    if (tab < TabsCreated)
      PageControl1->set_current_page(tab);
  } else if (alt && key == GDK_KEY_9)
    PageControl1->set_current_page(TabsCreated - 1);
  else if (ctrl && key == GDK_KEY_f) find_in_page();
  else if (plain && key == GDK_KEY_F3) find_again(true);
  else if (mods == GDK_SHIFT_MASK && key == GDK_KEY_F3) find_again(false);
  else if ((ctrl || ctrl_shift) && (key == GDK_KEY_plus || key == GDK_KEY_equal || key == GDK_KEY_KP_Add)) zoom_page(1);
  else if (ctrl && (key == GDK_KEY_minus || key == GDK_KEY_KP_Subtract)) zoom_page(-1);
  else if (ctrl && (key == GDK_KEY_0 || key == GDK_KEY_KP_0)) zoom_page(0);
  else if (ctrl && key == GDK_KEY_p) print_page();
  else if (ctrl && key == GDK_KEY_u) show_page_source();
  else if (ctrl_shift && key == GDK_KEY_y) BrowserControl::show_downloads(*this);
  else if (plain && key == GDK_KEY_F11) toggle_window_full_screen();
  else if (ctrl && key == GDK_KEY_q) MExidClick();
  else
    return false;
  return true;
}

void TFMain::toggle_window_full_screen()
{
  window_full_screen = !window_full_screen;
  if (window_full_screen)
    fullscreen();
  else
    unfullscreen();
  WebBrowser_FullScreen(*WebBrowsers[PageControl1->get_current_page()], window_full_screen);
}

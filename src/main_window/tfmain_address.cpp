// The address box and the quick links.
#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"

#include <gdk/gdkkeysyms.h>

using namespace UMainBrowser;

bool TFMain::ComboBoxAdresKeyDown(GdkEventKey* event)
{
  if (event->keyval == GDK_KEY_Escape) {
    // Back to the page's address; the edit is dropped.
    const int active = PageControl1->get_current_page();
    if (active >= 0 && active < TabsCreated) {
      TabStates[active].editing = false;
      TabStates[active].typed.clear();
      ComboBoxAdres->show_address(TabStates[active].address);
    }
    return false;
  }
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter)
    return false;
  send_address();
  // The box goes on to handle the key as usual.
  return false;
}

void TFMain::ComboBoxAdresClick()
{
  navigate_address();
  lock_awaits_facts();
}

// The user's edit belongs to the tab it was made in, until it is sent or
// dropped.
void TFMain::ComboBoxAdresChange()
{
  const int active = PageControl1->get_current_page();
  if (active < 0 || active >= TabsCreated)
    return;
  TabStates[active].editing = true;
  TabStates[active].typed = ComboBoxAdres->get_entry_text();
}

void TFMain::ComboBoxAdresDragDrop(const Glib::ustring& address)
{
  ComboBoxAdres->show_address(address);
  send_address();
}

void TFMain::send_address()
{
  const BrowserControl::Typed typed = BrowserControl::read(ComboBoxAdres->get_entry_text());
  // A password typed into the address is loaded but never kept or shown.
  if (!ComboBoxAdres->contains(typed.shown))
    ComboBoxAdres->prepend_and_select(typed.shown);
  else if (typed.shown != typed.text)
    ComboBoxAdres->show_address(typed.shown);
  navigate_address(typed);
  lock_awaits_facts();
}

// A quick link's target is its hint; it does not go into the history.
void TFMain::open_quick_link(const Gtk::Button& link)
{
  ComboBoxAdres->show_address(link.get_tooltip_text());
  navigate_address();
  lock_awaits_facts();
}

void TFMain::SBVornixClick() { open_quick_link(*SBVornix); }
void TFMain::SBYandexClick() { open_quick_link(*SBYandex); }
void TFMain::SBGoogleClick() { open_quick_link(*SBGoogle); }
void TFMain::SBMailClick() { open_quick_link(*SBMail); }
void TFMain::SBKontaktClick() { open_quick_link(*SBKontakt); }

// The address box and the quick links.
#include "main_window/tfmain.h"

#include <gdk/gdkkeysyms.h>

bool TFMain::ComboBoxAdresKeyDown(GdkEventKey* event)
{
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter)
    return false;
  const Glib::ustring typed = ComboBoxAdres->get_entry_text();
  if (!ComboBoxAdres->contains(typed))
    ComboBoxAdres->prepend_and_select(typed);
  navigate_address();
  // The box goes on to handle the key as usual.
  return false;
}

void TFMain::ComboBoxAdresClick()
{
  navigate_address();
}

// A quick link's target is its hint; it does not go into the history.
void TFMain::open_quick_link(const Gtk::Button& link)
{
  ComboBoxAdres->show_address(link.get_tooltip_text());
  navigate_address();
}

void TFMain::SBVornixClick() { open_quick_link(*SBVornix); }
void TFMain::SBYandexClick() { open_quick_link(*SBYandex); }
void TFMain::SBGoogleClick() { open_quick_link(*SBGoogle); }
void TFMain::SBMailClick() { open_quick_link(*SBMail); }
void TFMain::SBKontaktClick() { open_quick_link(*SBKontakt); }

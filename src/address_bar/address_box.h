#pragma once

// address_bar/: the address box with its lock, and the lock's popover.

#include "address/history.h"
#include "browser_control/connection_security.h"

#include <gtkmm/builder.h>
#include <gtkmm/comboboxtext.h>

#include <string>

// The address box: an editable text over the run's address history
// (address/history.h), newest first. While the user types at the end of the
// text, the box appends the history's completion of it, selected, so that
// typing on replaces it.
class AddressBox : public Gtk::ComboBoxText {
public:
  AddressBox(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& ui);

  // Whether an entry equals `text` exactly.
  bool contains(const Glib::ustring& text) const;
  // Puts `text` at the top of the history and selects it, without that
  // counting as the user's choice; an entry already there stays as it is.
  void prepend_and_select(const Glib::ustring& text);

  // Puts the program's own text in the box; only what the user types is
  // completed.
  void show_address(const Glib::ustring& text);

  // Shows the lock for `security` at the start of the box: its picture, and
  // its words as the tooltip and as the icon's accessible name. No lock for
  // Lock::none.
  void show_security(const ConnectionSecurity& security);
  // What the lock says now; empty with no lock.
  Glib::ustring lock_text() const { return lock_text_; }
  // Where the lock is, in the entry's coordinates.
  Gdk::Rectangle lock_area();

  int entry_count() const;
  Glib::ustring entry(int index) const;

  // The user chose an entry: by a click in the list or by stepping with the
  // arrow keys. Typing and the program's own selections do not count.
  sigc::signal<void>& signal_user_choice() { return user_choice_; }
  // The user changed the text: typing, deleting, pasting, or the completion
  // of what was typed. Neither show_address() nor a chosen entry counts.
  sigc::signal<void>& signal_user_edit() { return user_edit_; }
  // The user clicked the lock.
  sigc::signal<void>& signal_lock_click() { return lock_click_; }

private:
  void on_selection_changed();
  void on_text_changed();
  void on_text_inserted(const Glib::ustring& text, int* position);
  void complete_inline();

  AddressHistory history_;
  bool selecting_ = false;
  bool showing_ = false;
  bool completing_ = false;
  sigc::signal<void> user_choice_;
  sigc::signal<void> user_edit_;
  sigc::signal<void> lock_click_;
  Glib::ustring lock_text_;
};

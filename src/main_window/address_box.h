#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/liststore.h>

#include <set>
#include <string>

// The address box: an editable text over the run's address history, newest
// first. A sorted index of the entries keeps lookups and inline completion
// cheap however long the history grows.
class AddressBox : public Gtk::ComboBoxText {
public:
  AddressBox(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& ui);

  // Whether an entry equals `text` exactly.
  bool contains(const Glib::ustring& text) const;
  // Puts `text` at the top of the history and selects it, without that
  // counting as the user's choice.
  void prepend_and_select(const Glib::ustring& text);

  // Puts the program's own text in the box; only what the user types is
  // completed.
  void show_address(const Glib::ustring& text);

  int entry_count() const;
  Glib::ustring entry(int index) const;

  // The user chose an entry: by a click in the list or by stepping with the
  // arrow keys. Typing and the program's own selections do not count.
  sigc::signal<void>& signal_user_choice() { return user_choice_; }

private:
  void on_selection_changed();
  void update_completion_candidates();

  std::set<std::string> index_;
  bool selecting_ = false;
  bool showing_ = false;
  sigc::signal<void> user_choice_;
  // The toolkit's inline completion appends the common prefix of the rows
  // it is given; the first and the last history entry (in sorted order) that
  // begin with the text have the same common prefix as all of them.
  Glib::RefPtr<Gtk::ListStore> candidates_;
  Gtk::TreeModelColumn<Glib::ustring> candidate_text_;
  Glib::RefPtr<Gtk::EntryCompletion> completion_;
};

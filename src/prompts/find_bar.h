#pragma once

#include "browser_control/browser_control.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

// The bar at the bottom of a tab that finds text in its page; made the first
// time the user asks for it there.
class FindBar : public Gtk::Box {
public:
  explicit FindBar(BrowserControl& browser);
  ~FindBar() override { typing_.disconnect(); }

  // Shows the bar with its text selected, ready for typing.
  void open();
  // Hides the bar and takes the highlights off the page.
  void close();
  // The next or previous match of the text; opens the bar when there is none.
  void find_again(bool forward);

  Glib::ustring text() const { return entry_.get_text(); }
  Glib::ustring count_text() const { return count_.get_text(); }

  Gtk::Entry entry_;
  Gtk::Button previous_, next_;
  Gtk::CheckButton case_sensitive_;
  Gtk::Label count_;
  Gtk::Button close_;

  // How long typing pauses before the page is searched: a big page takes a
  // while over each text, and the texts typed on the way are not wanted.
  static constexpr unsigned typing_pause_ms = 250;

private:
  void search(bool forward);
  void on_typed();
  void on_found(BrowserControl&, int current, int count);
  bool on_key(GdkEventKey* event);

  BrowserControl& browser_;
  sigc::connection typing_;
};

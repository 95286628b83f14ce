#pragma once

#include "browser_control/browser_control.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>

// The bar at the bottom of a tab that finds text in its page; made the first
// time the user asks for it there.
class FindBar : public Gtk::Box {
public:
  // What the bar asks of the page it finds in.
  struct Page {
    // Highlights the matches of `text` and goes to the next (or previous)
    // one; the numbers come back through show_found().
    std::function<void(const Glib::ustring& text, bool forward, bool case_sensitive)> find;
    // Takes the highlights off.
    std::function<void()> stop;
    // Gives the page the keys back.
    std::function<void()> focus;
  };

  explicit FindBar(Page page);
  ~FindBar() override { typing_.disconnect(); }

  // Shows the bar with its text selected, ready for typing.
  void open();
  // Hides the bar and takes the highlights off the page.
  void close();
  // The next or previous match of the text; opens the bar when there is none.
  void find_again(bool forward);

  // What the find that ran last met, as BrowserControl::signal_found()
  // tells it.
  void show_found(int current, int count);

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
  bool on_key(GdkEventKey* event);

  Page page_;
  sigc::connection typing_;
};

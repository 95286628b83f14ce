#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <string>

// What a tab shows when no web process can start at all, so that nothing can
// draw a page, our own crash page included: the crash page's words in plain
// widgets, with the address the user asked for and a button to try again.
class UnavailablePage : public Gtk::Box {
public:
  UnavailablePage();

  void show_for(const std::string& address);
  const std::string& address() const { return address_; }

  Glib::SignalProxy<void> signal_try_again() { return try_again_.signal_clicked(); }

  static constexpr const char* title = "Страницы не могут быть показаны";
  static constexpr const char* problem =
      "Процесс, который показывает страницы, не запускается на этой машине: здесь не работает "
      "изолированная среда (bubblewrap), в которой он должен работать. Остальное в программе "
      "работает как прежде.";

private:
  Gtk::Label title_, address_label_, problem_;
  Gtk::Button try_again_;
  std::string address_;
};

#pragma once

#include "browser_control/bar_host.h"

#include <gtkmm/infobar.h>
#include <gtkmm/label.h>

#include <string>

// A notice about a page, shown inside its tab right above the page: a bar
// that asks nothing and blocks nothing, gone when the user closes it or the
// page goes (whoever shows it says when).
namespace notice_bar {

// Belongs to its host; takes itself away.
class NoticeBar : public Gtk::InfoBar {
public:
  NoticeBar(const std::string& name, const std::string& text);

  // The user closed it, or the page it is about has gone.
  void go();

protected:
  void on_response(int) override { go(); }

private:
  Gtk::Label label_;
  bool going_ = false;
};

// Shows `text` in a bar named `name` in `host`, unless a bar of that name
// is on show there already; the bar then, else null.
NoticeBar* show(BarHost& host, const std::string& name, const std::string& text);

}  // namespace notice_bar

#include "main_window/tab.h"

#include "browser_control/browser_control.h"
#include "prompts/find_bar.h"

Tab::Tab(int number)
  : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
    browser_(BrowserControl::create("WebBrowser" + Glib::ustring::format(number) + "1")),
    bars_(*this, [this] { return browser_; })
{
  set_name("TabSheet" + Glib::ustring::format(number));
  pack_start(*browser_, true, true);
  browser_->set_bar_host(*this);
}

Tab::~Tab() = default;

FindBar& Tab::find_bar()
{
  if (!state.find_bar) {
    state.find_bar = Gtk::manage(new FindBar(*browser_));
    pack_end(*state.find_bar, false, false);
  }
  return *state.find_bar;
}

void Tab::add_bar(Gtk::Widget& bar, Place place)
{
  bars_.add_bar(bar, place);
}

Gtk::Widget* Tab::bar_named(const std::string& name) const
{
  return bars_.bar_named(name);
}

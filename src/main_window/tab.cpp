/*
 * Builds a tab around its browser control and adds the find bar on demand. The bar's callbacks
 * drive searches in the control, and the control's found signal carries the counts back to the
 * bar.
 */
#include "main_window/tab.h"

#include "browser_control/browser_control.h"
#include "prompts/find_bar.h"

#include <sigc++/adaptors/track_obj.h>

#include <vector>

// The bar area gets a function rather than the pointer because browser_ is set only after the base
// classes are built.
Tab::Tab(int number)
  : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
    BarArea(*this, [this] { return browser_; }),
    browser_(BrowserControl::create("WebBrowser" + Glib::ustring::format(number) + "1"))
{
  set_name("TabSheet" + Glib::ustring::format(number));
  pack_start(*browser_, true, true);
  browser_->set_bar_host(*this);
}

Tab::~Tab() = default;

FindBar& Tab::find_bar()
{
  if (!state.find_bar) {
    auto* bar = Gtk::manage(new FindBar({
        [this](const Glib::ustring& text, bool forward, bool case_sensitive) {
          browser_->Find(text, forward, case_sensitive);
        },
        [this] { browser_->StopFind(); },
        // The page's view is the control's child.
        [this] {
          const std::vector<Gtk::Widget*> children = browser_->get_children();
          if (!children.empty())
            children.front()->grab_focus();
        },
    }));
    // Tracking the bar drops this connection when the bar is destroyed, so the raw pointer is not
    // used afterwards.
    browser_->signal_found().connect(
        sigc::track_obj([bar](BrowserControl&, int current, int count) { bar->show_found(current, count); }, *bar));
    state.find_bar = bar;
    pack_end(*bar, false, false);
  }
  return *state.find_bar;
}

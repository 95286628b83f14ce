#pragma once

#include <gtkmm/box.h>
#include <gtkmm/widget.h>

#include <functional>
#include <string>

// Where the bars about a page go: its questions and notices, shown above
// the page by whatever holds it (a tab of the main window, a page's own
// window). The engine's rooms reach it through the page's record.
class BarHost {
public:
  enum class Place {
    top,         // a question: above everything else there
    above_page,  // a notice: right above the page, under the questions
  };

  virtual ~BarHost() = default;

  // Puts `bar` in. A managed bar is the host's from then on.
  virtual void add_bar(Gtk::Widget& bar, Place place) = 0;
  // A bar of that name on show, or null.
  virtual Gtk::Widget* bar_named(const std::string& name) const = 0;

  // Takes `bar` out again; a bar whose host went first is out already.
  static void remove_bar(Gtk::Widget& bar)
  {
    if (Gtk::Container* holder = bar.get_parent())
      holder->remove(bar);
  }
};

// The bars in a vertical box that also holds the page, `page()` telling
// which child that is.
class BarArea : public BarHost {
public:
  BarArea(Gtk::Box& box, std::function<Gtk::Widget*()> page) : box_(box), page_(std::move(page)) {}

  void add_bar(Gtk::Widget& bar, Place place) override;
  Gtk::Widget* bar_named(const std::string& name) const override;

private:
  Gtk::Box& box_;
  std::function<Gtk::Widget*()> page_;
};

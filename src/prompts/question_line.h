#pragma once

// prompts/: the tab's bars in plain widgets: questions, notices, find, the page that cannot be drawn.

#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <deque>
#include <string>

// The questions a page puts to the user in its tab (a permission, a client
// certificate) wait in line: one is shown at a time, a few wait their turn,
// and a page that keeps asking is refused without a word. The window then
// keeps its size whatever the page does.
namespace question_line {

// How many questions may wait behind the one shown.
constexpr int most_waiting = 3;

// How long a question must have been on screen, and not moved, before its
// buttons take a click or a key: a click meant for the page, as the bar
// comes up under it, answers nothing.
constexpr unsigned input_delay_ms = 500;

// One question in a view's line, asked of one site; further requests for
// the same question join it and get its answer.
class Turn {
public:
  explicit Turn(std::string key) : key_(std::move(key)) {}
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  virtual ~Turn() = default;

  // What the question is and whose: the same key is the same question.
  const std::string& key() const { return key_; }

  // Its turn has come: shows the question, or, when it needs asking no
  // more, answers it and returns false.
  virtual bool show() = 0;

  // It goes unasked: its page has gone, or the view.
  virtual void drop() = 0;

private:
  std::string key_;
};

// The line of one view: the question shown and those waiting their turn,
// all owned here; the next comes up once idle after the one before is done.
// Kept by the page's record.
class Line {
public:
  Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  // The view is going: what still waits goes unasked. The question shown
  // has heard of it already.
  ~Line();

  // The question of `key` shown or waiting, or null.
  Turn* find(const std::string& key) const;

  // Whether the line has room for another question. A question of the site
  // the tab itself shows (a page it goes to that asks for a certificate) is
  // not the page's asking, and always has room.
  bool has_room(bool the_tabs_own = false) const;

  // Puts `turn` in the line, which owns it from now on: shown at once when
  // nothing is, else after those before it.
  void add(Turn* turn);

  // The turn is done with (answered, or gone): out of the line, and deleted
  // once idle; the next one comes up.
  void done(Turn* turn);

  // The view's page has changed: questions still waiting go unasked.
  void page_gone();

  int waiting() const { return static_cast<int>(waiting_.size()); }
  // Raised with the number waiting whenever it changes.
  sigc::signal<void, int>& signal_waiting_changed() { return waiting_changed_; }

private:
  bool show(Turn* turn);
  void show_next();
  void tell_waiting() { waiting_changed_.emit(waiting()); }

  Turn* shown_ = nullptr;
  std::deque<Turn*> waiting_;
  sigc::connection next_;
  sigc::signal<void, int> waiting_changed_;
};

// A line in a question, saying how many more wait their turn; hidden when
// none does.
class WaitingNote : public Gtk::Label {
public:
  explicit WaitingNote(Line& line);
  ~WaitingNote() override;

private:
  void update(int count);
  sigc::connection link_;
};

// What the note says for `count` questions waiting.
std::string waiting_text(int count);

// Keeps `buttons` from taking a click or a key until `question` has been on
// screen, with them in the same place, for input_delay_ms; again each time
// they move (a bar above goes, the question grows a line, the window moves
// or changes size) or the question comes back on screen (its tab shown
// again).
class InputDelay {
public:
  InputDelay(Gtk::Widget& question, Gtk::Widget& buttons);
  ~InputDelay();
  InputDelay(const InputDelay&) = delete;
  InputDelay& operator=(const InputDelay&) = delete;

private:
  struct Place {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator!=(const Place& o) const { return x != o.x || y != o.y || width != o.width || height != o.height; }
  };
  Place place() const;
  void restart();
  void stop();
  void check_place();

  Gtk::Widget& question_;
  Gtk::Widget& buttons_;
  Place shown_at_;
  sigc::connection map_link_, unmap_link_, allocate_link_, buttons_allocate_link_, window_link_, timer_;
};

}  // namespace question_line

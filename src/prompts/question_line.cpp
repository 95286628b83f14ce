/*
 * Keeps the questions of one view in line, and guards their buttons against a click that comes too
 * early. add() shows a turn or queues it, done() takes it out and has show_next() bring up the
 * following one from an idle call, and page_gone() empties the queue. Each change of the queue's
 * length is signalled, and WaitingNote follows it. InputDelay stands apart from the line: it
 * watches where a question's buttons are on screen and enables them after a quiet spell.
 */
#include "prompts/question_line.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace question_line {
namespace {

void delete_once_idle(Turn* turn)
{
  // It may be the one whose answer is running right now.
  Glib::signal_idle().connect_once([turn] { delete turn; });
}

}  // namespace

Line::~Line()
{
  // First of all, or the idle call would run show_next() on a line already destroyed.
  next_.disconnect();
  for (Turn* turn : waiting_) {
    turn->drop();
    delete turn;
  }
  delete shown_;
}

// Shows `turn`, which is the line's; false when it needed no asking and went.
bool Line::show(Turn* turn)
{
  // Set before the turn's own show() runs, so that a question added meanwhile queues up behind it.
  shown_ = turn;
  if (turn->show())
    return true;
  shown_ = nullptr;
  delete_once_idle(turn);
  return false;
}

void Line::show_next()
{
  // Goes on past turns that need no asking, until one stays on show or the queue is empty. The
  // count is signalled before the turn is shown: with three waiting, the one coming up says two.
  while (!shown_ && !waiting_.empty()) {
    Turn* turn = waiting_.front();
    waiting_.pop_front();
    tell_waiting();
    show(turn);
  }
}

Turn* Line::find(const std::string& key) const
{
  if (shown_ && shown_->key() == key)
    return shown_;
  for (Turn* turn : waiting_)
    if (turn->key() == key)
      return turn;
  return nullptr;
}

// The question on show is not counted, so with three waiting there are four in all. add() does not
// check this; whoever adds a turn asks first.
bool Line::has_room(bool the_tabs_own) const
{
  return the_tabs_own || waiting() < most_waiting;
}

void Line::add(Turn* turn)
{
  // A pending next_ means that a waiting turn is about to come up; a new one must not slip in
  // ahead of it.
  if (!shown_ && !next_.connected()) {
    show(turn);
    return;
  }
  waiting_.push_back(turn);
  tell_waiting();
}

void Line::done(Turn* turn)
{
  if (shown_ == turn) {
    shown_ = nullptr;
    // Not from within the answer of the one before: its bar is on its way out.
    if (!next_.connected() && !waiting_.empty())
      next_ = Glib::signal_idle().connect([this] {
        // Cleared by hand, so that add() and done() see no call pending while show_next() runs.
        next_ = {};
        show_next();
        return false;
      });
  } else {
    const auto it = std::find(waiting_.begin(), waiting_.end(), turn);
    // A turn no longer in the line is already due for deletion, as when drop() leads back here
    // from page_gone(); deleting it again would be an error.
    if (it == waiting_.end())
      return;
    waiting_.erase(it);
    tell_waiting();
  }
  delete_once_idle(turn);
}

void Line::page_gone()
{
  if (waiting_.empty())
    return;
  // They were the page's that has gone.
  std::deque<Turn*> gone;
  // Taken out of the line before any drop() runs, so that a turn calling back finds the queue
  // empty and cannot disturb the loop.
  gone.swap(waiting_);
  tell_waiting();
  for (Turn* turn : gone) {
    turn->drop();
    delete_once_idle(turn);
  }
}

// Russian has three plural forms, picked by the last digit unless the tens digit is 1: 1 and 21
// take the first, 3 and 24 the second, 5, 11 and 112 the third.
std::string waiting_text(int count)
{
  const int last = count % 10, tens = count % 100 / 10;
  const std::string number = std::to_string(count);
  if (tens != 1 && last == 1)
    return "Ещё " + number + " вопрос ждёт своей очереди.";
  if (tens != 1 && last >= 2 && last <= 4)
    return "Ещё " + number + " вопроса ждут своей очереди.";
  return "Ещё " + number + " вопросов ждут своей очереди.";
}

WaitingNote::WaitingNote(Line& line)
{
  set_name("waiting");
  set_xalign(0);
  set_line_wrap(true);
  // A show_all() on the question around it would otherwise bring up the empty note.
  set_no_show_all(true);
  update(line.waiting());
  link_ = line.signal_waiting_changed().connect([this](int count) { update(count); });
}

WaitingNote::~WaitingNote()
{
  link_.disconnect();
}

void WaitingNote::update(int count)
{
  set_text(count > 0 ? waiting_text(count) : "");
  set_visible(count > 0);
}

InputDelay::InputDelay(Gtk::Widget& question, Gtk::Widget& buttons) : question_(question), buttons_(buttons)
{
  buttons_.set_sensitive(false);
  map_link_ = question_.signal_map().connect([this] { restart(); });
  unmap_link_ = question_.signal_unmap().connect([this] { stop(); });
  allocate_link_ = question_.signal_size_allocate().connect([this](Gtk::Allocation&) { check_place(); });
  buttons_allocate_link_ = buttons_.signal_size_allocate().connect([this](Gtk::Allocation&) { check_place(); });
  // A question already on screen raises no map signal, so its delay starts here.
  if (question_.get_mapped())
    restart();
}

InputDelay::~InputDelay()
{
  // The widgets may be on their way out already: only the links go.
  timer_.disconnect();
  window_link_.disconnect();
  map_link_.disconnect();
  unmap_link_.disconnect();
  allocate_link_.disconnect();
  buttons_allocate_link_.disconnect();
}

// The buttons' place on the screen and the window's size. With the window at 100, 50 and the
// buttons at 20, 300 inside it, that is 120, 350; -1, -1 means not known yet.
InputDelay::Place InputDelay::place() const
{
  Place at{-1, -1, 0, 0};
  Gtk::Widget* top = question_.get_toplevel();
  Glib::RefPtr<Gdk::Window> window = top ? top->get_window() : Glib::RefPtr<Gdk::Window>();
  if (!window)
    return at;
  int ox = 0, oy = 0, x = 0, y = 0;
  window->get_origin(ox, oy);
  // Where the buttons are: they move too when the bar grows a line.
  if (buttons_.translate_coordinates(*top, 0, 0, x, y)) {
    at.x = ox + x;
    at.y = oy + y;
  }
  at.width = window->get_width();
  at.height = window->get_height();
  return at;
}

// Disables the buttons and starts the full delay again from their present place.
void InputDelay::restart()
{
  stop();
  shown_at_ = place();
  // Moving the window changes no allocation inside it, so its configure events are watched as
  // well.
  if (auto* top = dynamic_cast<Gtk::Window*>(question_.get_toplevel()))
    window_link_ = top->signal_configure_event().connect(
        [this](GdkEventConfigure*) {
          check_place();
          return false;
        },
        false);
  timer_ = Glib::signal_timeout().connect(
      [this] {
        buttons_.set_sensitive(true);
        return false;
      },
      input_delay_ms);
}

void InputDelay::stop()
{
  timer_.disconnect();
  window_link_.disconnect();
  buttons_.set_sensitive(false);
}

void InputDelay::check_place()
{
  // Allocations also come when nothing has moved; restarting on each of them would keep putting
  // the buttons off.
  if (question_.get_mapped() && place() != shown_at_)
    restart();
}

}  // namespace question_line

#include "prompts/question_line.h"

#include "engine/core/page_state.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>

PageState::Questions::~Questions()
{
  if (next)
    g_source_remove(next);
  // The view is going: what still waits goes unasked. The question shown
  // has heard of it already.
  for (question_line::Turn* turn : waiting) {
    turn->drop();
    delete turn;
  }
  delete shown;
}

namespace question_line {
namespace {

void delete_once_idle(Turn* turn)
{
  // It may be the one whose answer is running right now.
  Glib::signal_idle().connect_once([turn] { delete turn; });
}

void tell_waiting(PageState::Questions& line)
{
  line.waiting_changed.emit(static_cast<int>(line.waiting.size()));
}

// Shows `turn`, which is the line's; false when it needed no asking and went.
bool show(PageState::Questions& line, Turn* turn)
{
  line.shown = turn;
  if (turn->show())
    return true;
  line.shown = nullptr;
  delete_once_idle(turn);
  return false;
}

gboolean show_next_cb(gpointer data)
{
  auto& line = static_cast<PageState*>(data)->questions;
  line.next = 0;
  while (!line.shown && !line.waiting.empty()) {
    Turn* turn = line.waiting.front();
    line.waiting.pop_front();
    tell_waiting(line);
    show(line, turn);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

Turn* find(WebKitWebView* view, const std::string& key)
{
  PageState::Questions& line = page_state::of(view).questions;
  if (line.shown && line.shown->key() == key)
    return line.shown;
  for (Turn* turn : line.waiting)
    if (turn->key() == key)
      return turn;
  return nullptr;
}

bool has_room(WebKitWebView* view, bool the_tabs_own)
{
  const PageState::Questions& line = page_state::of(view).questions;
  return the_tabs_own || static_cast<int>(line.waiting.size()) < most_waiting;
}

void add(WebKitWebView* view, Turn* turn)
{
  PageState::Questions& line = page_state::of(view).questions;
  if (!line.shown && !line.next) {
    show(line, turn);
    return;
  }
  line.waiting.push_back(turn);
  tell_waiting(line);
}

void done(WebKitWebView* view, Turn* turn)
{
  PageState* state = page_state::find(view);
  if (!state)
    return;
  PageState::Questions& line = state->questions;
  if (line.shown == turn) {
    line.shown = nullptr;
    // Not from within the answer of the one before: its bar is on its way out.
    if (!line.next && !line.waiting.empty())
      line.next = g_idle_add(show_next_cb, state);
  } else {
    const auto it = std::find(line.waiting.begin(), line.waiting.end(), turn);
    if (it == line.waiting.end())
      return;
    line.waiting.erase(it);
    tell_waiting(line);
  }
  delete_once_idle(turn);
}

void load_changed(PageState& state, WebKitLoadEvent event)
{
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  PageState::Questions& line = state.questions;
  if (line.waiting.empty())
    return;
  // They were the page's that has gone.
  std::deque<Turn*> gone;
  gone.swap(line.waiting);
  tell_waiting(line);
  for (Turn* turn : gone) {
    turn->drop();
    delete_once_idle(turn);
  }
}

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

WaitingNote::WaitingNote(WebKitWebView* view)
{
  set_name("waiting");
  set_xalign(0);
  set_line_wrap(true);
  set_no_show_all(true);
  PageState::Questions& line = page_state::of(view).questions;
  update(static_cast<int>(line.waiting.size()));
  link_ = line.waiting_changed.connect([this](int count) { update(count); });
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

void InputDelay::restart()
{
  stop();
  shown_at_ = place();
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
  if (question_.get_mapped() && place() != shown_at_)
    restart();
}

}  // namespace question_line

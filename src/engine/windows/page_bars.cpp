/*
 * Ties questions and notices to the page a view shows, through the view's PageState: it holds the
 * host for bars, the line of questions and the signals that end them. ask() and notice() first put
 * their bar up, then link it to the load, so that it goes when the next page is committed.
 */
#include "engine/windows/page_bars.h"

#include "engine/windows/view_window.h"
#include "engine/core/page_state.h"
#include "prompts/notice_bar.h"

#include <sigc++/adaptors/track_obj.h>

namespace page_bars {

BarHost* host_of(WebKitWebView* view)
{
  const PageState* state = page_state::find(view);
  return state ? state->bars : nullptr;
}

question_line::Line& line_of(WebKitWebView* view)
{
  return page_state::of(view).questions;
}

void done(WebKitWebView* view, question_line::Turn* turn)
{
  // find() may give null where the view has no record; there is then no line to leave.
  if (PageState* state = page_state::find(view))
    state->questions.done(turn);
}

void ask(WebKitWebView* view, const std::string& text, const std::string& yes, const std::string& no,
         std::function<void(question_bar::Answer)> answer)
{
  PageState& page = page_state::of(view);
  // Unlike in notice(), `page.bars` may be null here: the window goes along for a dialog instead.
  question_bar::Question& question =
      question_bar::ask(page.bars, view_window::toplevel_of(view), page.questions, text, yes, no, std::move(answer));
  // The links end with the question.
  page.view_gone.connect(sigc::track_obj([&question] { question.withdraw(); }, question));
  // Load events before the commit leave the question up, as the old page is still in the view.
  page.load_changed.connect(sigc::track_obj(
      [&question](WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_COMMITTED)
          question.withdraw();
      },
      question));
}

void notice(WebKitWebView* view, const std::string& name, const std::string& text)
{
  PageState& page = page_state::of(view);
  if (!page.bars)
    return;
  notice_bar::NoticeBar* bar = notice_bar::show(*page.bars, name, text);
  if (!bar)
    return;
  // The page it is about is gone once the next one is in.
  page.load_changed.connect(sigc::track_obj(
      [bar](WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_COMMITTED)
          bar->go();
      },
      *bar));
}

}  // namespace page_bars

#pragma once

#include "browser_control/bar_host.h"
#include "prompts/question_bar.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

// The bars about the page in a view, in whatever holds the view (its
// record's host): the bars themselves know nothing of the view, so here is
// where they hear that its page has gone.
namespace page_bars {

// Where the view's bars go, or null for a view nothing holds.
BarHost* host_of(WebKitWebView* view);

// The view's line of questions (question_line.h).
question_line::Line& line_of(WebKitWebView* view);
// `turn` is done with: out of the view's line, if the view still has one.
void done(WebKitWebView* view, question_line::Turn* turn);

// A yes/no question about the view's page: a bar in its host, else a
// dialog over its window. Withdrawn (Answer::none) once the next page is in
// or the view goes.
void ask(WebKitWebView* view, const std::string& text, const std::string& yes, const std::string& no,
         std::function<void(question_bar::Answer)> answer);

// A notice about the view's page, named `name`, unless one is on show; gone
// once the next page is in. Nothing without a host.
void notice(WebKitWebView* view, const std::string& name, const std::string& text);

}  // namespace page_bars

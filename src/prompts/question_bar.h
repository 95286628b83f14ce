#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

// A yes/no question about a page, asked inside its tab: a bar above the view
// when the view sits in a box, a dialog otherwise. It says how many more
// questions wait in the view's line, and its buttons take no click or key
// until it has been on screen a moment (question_line.h).
namespace question_bar {

// What became of a question: the user chose `yes` or `no` (closing the bar
// or the dialog is a no), or the view went on to another page or away before
// the user said anything.
enum class Answer { yes, no, none };

// `answer` is called once with what became of the question.
void ask(WebKitWebView* view, const std::string& text, const std::string& yes, const std::string& no,
         std::function<void(Answer)> answer);

}  // namespace question_bar

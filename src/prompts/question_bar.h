#pragma once

#include "browser_control/bar_host.h"
#include "prompts/question_line.h"

#include <gtk/gtk.h>
#include <sigc++/trackable.h>

#include <functional>
#include <string>

// A yes/no question about a page, asked inside its tab: a bar on top of the
// tab's bars when there is a host for it, a dialog otherwise. It says how
// many more questions wait in the view's line, and its buttons take no
// click or key until it has been on screen a moment (question_line.h).
namespace question_bar {

// What became of a question: the user chose `yes` or `no` (closing the bar
// or the dialog is a no), or it was withdrawn (the view went on to another
// page or away) before the user said anything.
enum class Answer { yes, no, none };

// One question; answered once, then gone, deleted once idle.
class Question : public sigc::trackable {
public:
  Question(const Question&) = delete;
  Question& operator=(const Question&) = delete;
  virtual ~Question() = default;

  // The answer no longer matters to anyone: the page that asked has gone.
  void withdraw() { give(Answer::none); }

protected:
  explicit Question(std::function<void(Answer)> answer) : answer_(std::move(answer)) {}
  void give(Answer answer);
  virtual void close() = 0;

private:
  std::function<void(Answer)> answer_;
  bool answered_ = false;
};

// Asks in a bar on top of `host`, or, with no host, in a dialog over
// `over`; the question says how many more wait in `line`. `answer` is
// called once with what became of it.
Question& ask(BarHost* host, GtkWindow* over, question_line::Line& line, const std::string& text,
              const std::string& yes, const std::string& no, std::function<void(Answer)> answer);

}  // namespace question_bar

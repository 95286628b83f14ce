#pragma once

#include <gtkmm/messagedialog.h>

#include <string>

namespace prompts {

// Asks over a page that has stopped answering whether to wait for it or
// stop it.
class UnresponsiveQuestion : public Gtk::MessageDialog {
public:
  enum class Answer { stop, wait };

  // Modal over `parent` (over the screen when null); shown at once.
  UnresponsiveQuestion(GtkWindow* parent, const std::string& host);

  // Closing the dialog is a wait.
  sigc::signal<void, Answer>& signal_answer() { return answer_; }

private:
  sigc::signal<void, Answer> answer_;
};

}  // namespace prompts

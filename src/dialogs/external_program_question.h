#pragma once

#include <gtkmm/messagedialog.h>

#include <functional>
#include <string>

namespace prompts {

// Asks whether an address the browser does not show may go to the program
// the desktop has for it.
class ExternalProgramQuestion : public Gtk::MessageDialog {
public:
  // Modal over `parent` (over the screen when null). `answer` is called
  // once, true for "open"; the dialog then goes by itself.
  static void ask(GtkWindow* parent, const std::string& uri, const std::string& program,
                  std::function<void(bool open)> answer);

private:
  ExternalProgramQuestion(GtkWindow* parent, const std::string& uri, const std::string& program,
                          std::function<void(bool)> answer);

  std::function<void(bool)> answer_;
};

}  // namespace prompts

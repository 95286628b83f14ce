#pragma once

#include <gtkmm/filechooserdialog.h>

#include <optional>
#include <string>

namespace prompts {

// Asks where a download goes: the toolkit's save chooser, modal over the
// view's window, which asks itself before an existing file is replaced.
class SaveChooser : public Gtk::FileChooserDialog {
public:
  SaveChooser(GtkWindow* parent, const std::string& folder, const std::string& suggested_name);

  // Runs until the user answers: the chosen path, or nothing.
  std::optional<std::string> ask();
};

}  // namespace prompts

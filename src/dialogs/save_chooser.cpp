/*
 * Sets up a save dialog with a starting folder and file name, then blocks in a nested main loop
 * until it is answered.
 */
#include "dialogs/save_chooser.h"

#include "windowing/dialog_hints.h"

namespace prompts {

SaveChooser::SaveChooser(GtkWindow* parent, const std::string& folder, const std::string& suggested_name)
    : Gtk::FileChooserDialog("Сохранить файл", Gtk::FILE_CHOOSER_ACTION_SAVE)
{
  add_button("Отмена", Gtk::RESPONSE_CANCEL);
  add_button("Сохранить", Gtk::RESPONSE_ACCEPT);
  set_default_response(Gtk::RESPONSE_ACCEPT);
  set_do_overwrite_confirmation(true);
  set_current_folder(folder);
  set_current_name(suggested_name);
  dialog_hints::prepare_modal(*this, parent);
}

std::optional<std::string> SaveChooser::ask()
{
  if (run() != Gtk::RESPONSE_ACCEPT)
    return std::nullopt;
  const std::string path = get_filename();
  // An accepted choice with no local path gives an empty name, and counts as a cancel.
  if (path.empty())
    return std::nullopt;
  return path;
}

}  // namespace prompts

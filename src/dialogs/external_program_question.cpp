/*
 * Shows a yes-or-no question about opening an address in another program, passes the choice to a
 * callback, then hides and deletes itself.
 */
#include "dialogs/external_program_question.h"

#include "windowing/dialog_hints.h"

#include <glibmm/main.h>

namespace prompts {

void ExternalProgramQuestion::ask(GtkWindow* parent, const std::string& uri, const std::string& program,
                                  std::function<void(bool)> answer)
{
  // No pointer is kept: the object owns itself until the response handler deletes it.
  new ExternalProgramQuestion(parent, uri, program, std::move(answer));
}

ExternalProgramQuestion::ExternalProgramQuestion(GtkWindow* parent, const std::string& uri,
                                                 const std::string& program, std::function<void(bool)> answer)
    : Gtk::MessageDialog("Открыть адрес во внешней программе?", false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE,
                         true),
      answer_(std::move(answer))
{
  set_name("TalviraExternal");
  set_title("Внешняя программа");
  // Set as plain text, not markup, so "&" or "<" in an address appears as it is.
  set_secondary_text("Адрес «" + uri + "» откроет программа «" + program + "».");
  add_button("Отмена", Gtk::RESPONSE_CANCEL);
  add_button("Открыть", Gtk::RESPONSE_OK);
  // Enter cancels by default; opening takes a deliberate choice.
  set_default_response(Gtk::RESPONSE_CANCEL);
  dialog_hints::prepare_modal(*this, parent);
  signal_response().connect([this](int response) {
    // Closing the window gives another response code and so counts as false.
    answer_(response == Gtk::RESPONSE_OK);
    hide();
    // Deleted on idle, since this lambda belongs to a signal of the object being deleted.
    Glib::signal_idle().connect_once([this] { delete this; });
  });
  show();
}

}  // namespace prompts

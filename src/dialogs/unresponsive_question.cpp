/*
 * Builds and shows a warning with two buttons, then turns each response into a stop or a wait for
 * whoever listens.
 */
#include "dialogs/unresponsive_question.h"

#include "windowing/dialog_hints.h"

namespace prompts {

// The false keeps the host as plain text, so an ampersand in it is not read as markup.
UnresponsiveQuestion::UnresponsiveQuestion(GtkWindow* parent, const std::string& host)
    : Gtk::MessageDialog("Страница " + host + " не отвечает", false, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE, true)
{
  set_name("TalviraUnresponsive");
  set_title("Страница не отвечает");
  set_secondary_text("Можно подождать, пока она закончит работу, или остановить её.");
  add_button("Остановить", Gtk::RESPONSE_REJECT);
  add_button("Подождать", Gtk::RESPONSE_ACCEPT);
  set_default_response(Gtk::RESPONSE_ACCEPT);
  dialog_hints::prepare_modal(*this, parent);
  signal_response().connect(
      [this](int response) { answer_.emit(response == Gtk::RESPONSE_REJECT ? Answer::stop : Answer::wait); });
  show();
}

}  // namespace prompts

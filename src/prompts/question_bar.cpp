/*
 * Asks a yes/no question in a bar inside the tab, or in a dialog when there is no host for one.
 * Both kinds turn their widget's response into an answer for Question::give(), where a withdrawal
 * also ends; give() passes on the first answer, closes the widget and deletes the question once
 * idle. Either kind also carries a note of how many questions wait, and holds its buttons back for
 * a moment through InputDelay.
 */
#include "prompts/question_bar.h"

#include "windowing/dialog_hints.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>

#include <optional>

namespace question_bar {

void Question::give(Answer answer)
{
  if (answered_)
    return;
  // Set before the callback runs, so a withdraw() made from within it, or a response raised by
  // closing, does not answer a second time.
  answered_ = true;
  answer_(answer);
  close();
  // give() may be running inside the response signal of a widget this object owns, so the object
  // has to outlive the call.
  Glib::signal_idle().connect_once([this] { delete this; });
}

namespace {

class BarQuestion : public Question {
public:
  BarQuestion(BarHost& host, question_line::Line& line, const std::string& text, const std::string& yes,
              const std::string& no, std::function<void(Answer)> answer)
      : Question(std::move(answer)), label_(text), waiting_(line), delay_(bar_, *bar_.get_action_area())
  {
    bar_.set_name("TalviraQuestion");
    bar_.set_message_type(Gtk::MESSAGE_QUESTION);
    bar_.set_show_close_button(true);
    label_.set_xalign(0);
    label_.set_line_wrap(true);
    content_.set_spacing(4);
    content_.pack_start(label_, Gtk::PACK_SHRINK);
    content_.pack_start(waiting_, Gtk::PACK_SHRINK);
    static_cast<Gtk::Container*>(bar_.get_content_area())->add(content_);
    bar_.add_button(yes, Gtk::RESPONSE_ACCEPT);
    bar_.add_button(no, Gtk::RESPONSE_REJECT);
    bar_.signal_response().connect(
        [this](int response) { give(response == Gtk::RESPONSE_ACCEPT ? Answer::yes : Answer::no); });
    host.add_bar(bar_, BarHost::Place::top);
    bar_.show_all();
  }

  // Covers a question deleted without an answer: bar_ is a member and must be out of the host
  // before it is destroyed. After give() the bar has been taken out already, and this asks once
  // more.
  ~BarQuestion() override { close(); }

protected:
  // A host that went first took the bar out with it.
  void close() override { BarHost::remove_bar(bar_); }

private:
  // The order matters: delay_ is built from bar_, so it comes after it, and being destroyed first
  // it drops its links while the bar still exists.
  Gtk::InfoBar bar_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label label_;
  question_line::WaitingNote waiting_;
  question_line::InputDelay delay_;
};

class DialogQuestion : public Question {
public:
  DialogQuestion(GtkWindow* over, question_line::Line& line, const std::string& text, const std::string& yes,
                 const std::string& no, std::function<void(Answer)> answer)
      : Question(std::move(answer)),
        dialog_(text, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true),
        waiting_(line)
  {
    dialog_.set_title("Вопрос сайта");
    dialog_.add_button(no, Gtk::RESPONSE_REJECT);
    dialog_.add_button(yes, Gtk::RESPONSE_ACCEPT);
    // Enter pressed without choosing a button means no.
    dialog_.set_default_response(Gtk::RESPONSE_REJECT);
    dialog_.get_message_area()->pack_start(waiting_, Gtk::PACK_SHRINK);
    // The delay needs the box that holds the buttons, reached here through the yes button, which
    // exists only after add_button(); hence the optional, filled in late.
    delay_.emplace(dialog_, *dialog_.get_widget_for_response(Gtk::RESPONSE_ACCEPT)->get_parent());
    dialog_hints::prepare_modal(dialog_, over);
    dialog_.signal_response().connect(
        [this](int response) { give(response == Gtk::RESPONSE_ACCEPT ? Answer::yes : Answer::no); });
    dialog_.show();
  }

protected:
  void close() override { dialog_.hide(); }

private:
  Gtk::MessageDialog dialog_;
  question_line::WaitingNote waiting_;
  std::optional<question_line::InputDelay> delay_;
};

}  // namespace

// The reference is good until the question is answered or withdrawn; soon after that the object is
// gone, so a caller must not keep it past the answer.
Question& ask(BarHost* host, GtkWindow* over, question_line::Line& line, const std::string& text,
              const std::string& yes, const std::string& no, std::function<void(Answer)> answer)
{
  // Each question deletes itself once answered.
  if (host)
    return *new BarQuestion(*host, line, text, yes, no, std::move(answer));
  return *new DialogQuestion(over, line, text, yes, no, std::move(answer));
}

}  // namespace question_bar

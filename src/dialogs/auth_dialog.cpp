/*
 * Asks for a name and password in a dialog built from a UI resource and reports the result through
 * a callback. ask() creates the dialog and hands back a slot bound to withdraw(). A response and a
 * withdrawal both end it, and `answered_` lets only the first of them act. Either way the dialog
 * hides at once and is deleted from the main loop later.
 */
#include "dialogs/auth_dialog.h"

#include "ui/builder_part.h"
#include "windowing/dialog_hints.h"

#include <glibmm/main.h>
#include <gtkmm/builder.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <stdexcept>
#include <string>

namespace auth_dialog {
namespace {

constexpr const char* ui_resource = "/org/example/talvira/dialogs/auth_dialog.ui";

template <class T>
constexpr builder::Parts<T> part{"auth_dialog.ui"};

// One open dialog per request; gone when the request is answered or withdrawn.
class LoginDialog : public Gtk::Dialog {
public:
  // The first two parameters are what get_widget_derived passes to a derived widget; the rest are
  // forwarded from ask().
  LoginDialog(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& ui, GtkWindow* parent,
              const Request& request, Answer answer)
      : Gtk::Dialog(object), answer_(std::move(answer)), user_(*part<Gtk::Entry>(ui, "user")),
        password_(*part<Gtk::Entry>(ui, "password"))
  {
    dialog_hints::prepare_modal(*this, parent);
    add_button("Отмена", Gtk::RESPONSE_CANCEL);
    add_button("Войти", Gtk::RESPONSE_OK);
    set_default_response(Gtk::RESPONSE_OK);

    part<Gtk::Label>(ui, "intro")->set_text("Сайт " + request.host + " просит войти.");
    // A line with nothing to say is not there at all.
    auto* realm_line = part<Gtk::Label>(ui, "realm");
    if (!request.realm.empty())
      realm_line->set_text("Раздел: " + request.realm);
    else
      get_content_area()->remove(*realm_line);
    if (!request.insecure)
      get_content_area()->remove(*part<Gtk::Label>(ui, "insecure"));
    if (!request.retry)
      get_content_area()->remove(*part<Gtk::Label>(ui, "retry"));
    if (!request.user.empty())
      user_.set_text(request.user);

    // show_all would reveal a line that was merely hidden, which is why the unneeded ones were
    // removed above.
    show_all();
    // With a name already filled in, only the password is left to type.
    if (!user_.get_text().empty())
      password_.grab_focus();
  }

  // Closes the dialog unanswered.
  void withdraw()
  {
    if (answered_)
      return;
    // Marked before hiding, so a response that arrives afterwards cannot call `answer_`.
    answered_ = true;
    close_soon();
  }

protected:
  void on_response(int response) override
  {
    if (answered_)
      return;
    // Set before the callback runs: if the callback calls the withdraw slot, that call returns at
    // once.
    answered_ = true;
    // Every other response, closing the window included, counts as a cancel and gives nullopt.
    if (response == Gtk::RESPONSE_OK)
      answer_(Login{user_.get_text(), password_.get_text()});
    else
      answer_(std::nullopt);
    password_.set_text("");
    close_soon();
  }

private:
  void close_soon()
  {
    hide();
    // Deletion waits for an idle turn because on_response runs while the dialog is still emitting
    // its own signal.
    Glib::signal_idle().connect_once([this] { delete this; });
  }

  Answer answer_;
  bool answered_ = false;
  // Widgets from the UI file, not owned through these references.
  Gtk::Entry& user_;
  Gtk::Entry& password_;
};

}  // namespace

sigc::slot<void> ask(GtkWindow* parent, const Request& request, Answer answer)
{
  // The dialog deletes itself once answered or withdrawn.
  auto ui = Gtk::Builder::create_from_resource(ui_resource);
  LoginDialog* dialog = nullptr;
  ui->get_widget_derived("TalviraLogin", dialog, parent, request, std::move(answer));
  if (!dialog)
    throw std::runtime_error("auth_dialog.ui has no TalviraLogin");
  // Bound to the dialog, the slot goes empty with it.
  return sigc::mem_fun(*dialog, &LoginDialog::withdraw);
}

}  // namespace auth_dialog

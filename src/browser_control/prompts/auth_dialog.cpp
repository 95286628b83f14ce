/*
 * Asks the user for a name and password and hands the outcome to the authentication request. ask()
 * creates a dialog that ends in one of two ways: on_response, when the user answers, or
 * cancelled_cb, when the request is dropped first. Both set answered_, so whichever comes first
 * wins, and both leave through close_soon, which hides the dialog at once and deletes it later
 * from the main loop.
 */
#include "browser_control/prompts/auth_dialog.h"

#include "browser_control/credentials.h"
#include "browser_control/duty_ui.h"
#include "ui/owned.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include <string>

namespace auth_dialog {
namespace {

// One open dialog per request; gone when the request is answered or dropped.
class LoginDialog : public Gtk::Dialog {
public:
  LoginDialog(WebKitWebView* view, WebKitAuthenticationRequest* request)
      : request_(owned::ref(request))
  {
    set_name("TalviraLogin");
    set_title("Вход на сайт");
    duty_ui::prepare_dialog(*this, view);
    set_resizable(false);
    add_button("Отмена", Gtk::RESPONSE_CANCEL);
    add_button("Войти", Gtk::RESPONSE_OK);
    set_default_response(Gtk::RESPONSE_OK);

    const std::string host = webkit_authentication_request_get_host(request);
    const char* realm = webkit_authentication_request_get_realm(request);
    intro_.set_text("Сайт " + host + " просит войти.");
    realm_.set_text(realm && *realm ? std::string("Раздел: ") + realm : "");
    retry_.set_name("retry");
    if (webkit_authentication_request_is_retry(request))
      retry_.set_markup("<b>Неверное имя пользователя или пароль. Попробуйте ещё раз.</b>");
    for (Gtk::Label* label : {&intro_, &realm_, &retry_}) {
      label->set_xalign(0);
      label->set_line_wrap(true);
      label->set_max_width_chars(50);
    }
    user_label_.set_text("Имя пользователя:");
    password_label_.set_text("Пароль:");
    user_label_.set_xalign(0);
    password_label_.set_xalign(0);
    user_.set_name("user");
    password_.set_name("password");
    password_.set_visibility(false);
    password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
    user_.set_activates_default(true);
    password_.set_activates_default(true);
    // Only the name is taken from the proposed credential; the password field starts empty. With
    // no proposal, or one without a name, both fields stay blank.
    const credentials::Credential proposed(webkit_authentication_request_get_proposed_credential(request));
    if (const char* name = proposed ? webkit_credential_get_username(proposed.get()) : nullptr)
      user_.set_text(name);

    grid_.set_row_spacing(6);
    grid_.set_column_spacing(12);
    grid_.attach(user_label_, 0, 0);
    grid_.attach(user_, 1, 0);
    grid_.attach(password_label_, 0, 1);
    grid_.attach(password_, 1, 1);
    user_.set_hexpand(true);

    Gtk::Box* area = get_content_area();
    area->set_spacing(8);
    area->set_border_width(12);
    area->pack_start(intro_, Gtk::PACK_SHRINK);
    // show_all() shows whatever is packed, so a missing realm or a first attempt is kept off the
    // dialog by not packing its label.
    if (realm && *realm)
      area->pack_start(realm_, Gtk::PACK_SHRINK);
    if (webkit_authentication_request_is_retry(request))
      area->pack_start(retry_, Gtk::PACK_SHRINK);
    area->pack_start(grid_, Gtk::PACK_SHRINK);

    g_signal_connect(request_.get(), "cancelled", G_CALLBACK(cancelled_cb), this);
    show_all();
    // With the name already filled in, the password is what is left to type.
    if (!user_.get_text().empty())
      password_.grab_focus();
  }

  // The handler carries a bare pointer to this dialog, and the request may outlive it.
  ~LoginDialog() override { g_signal_handlers_disconnect_by_data(request_.get(), this); }

protected:
  void on_response(int response) override
  {
    if (answered_)
      return;
    // Set before the request is touched, so a "cancelled" signal raised by the cancel below finds
    // the dialog already answered and does not schedule a second delete.
    answered_ = true;
    if (response == Gtk::RESPONSE_OK) {
      const credentials::Credential credential(webkit_credential_new(
          user_.get_text().c_str(), password_.get_text().c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE));
      webkit_authentication_request_authenticate(request_.get(), credential.get());
    } else {
      webkit_authentication_request_cancel(request_.get());
    }
    // The dialog object lives on until the idle callback runs; the typed password need not stay in
    // its field that long.
    password_.set_text("");
    close_soon();
  }

private:
  void close_soon()
  {
    hide();
    // Callers are still inside a signal handler of the dialog or its request, so deleting here
    // would destroy the object while it is in use.
    Glib::signal_idle().connect_once([this] { delete this; });
  }

  static void cancelled_cb(WebKitAuthenticationRequest*, gpointer self)
  {
    auto* dialog = static_cast<LoginDialog*>(self);
    if (dialog->answered_)
      return;
    dialog->answered_ = true;
    dialog->close_soon();
  }

  owned::Object<WebKitAuthenticationRequest> request_;
  bool answered_ = false;
  Gtk::Label intro_, realm_, retry_, user_label_, password_label_;
  Gtk::Entry user_, password_;
  Gtk::Grid grid_;
};

}  // namespace

void ask(WebKitWebView* view, WebKitAuthenticationRequest* request)
{
  // The dialog deletes itself once answered.
  new LoginDialog(view, request);
}

}  // namespace auth_dialog

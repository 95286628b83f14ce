#include "dialogs/auth_dialog.h"

#include "browser_control/connection_security.h"
#include "engine/security/credentials.h"
#include "engine/core/duty_ui.h"
#include "engine/core/engine_owned.h"
#include "ui/builder_part.h"
#include "base/owned.h"

#include <glibmm/main.h>
#include <gtkmm/builder.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <stdexcept>
#include <string>

namespace auth_dialog {
namespace {

// Plain http to another machine: the name and password go out as they are.
bool over_plain_http(WebKitAuthenticationRequest* request)
{
  if (webkit_authentication_request_is_for_proxy(request))
    return false;
  const owned::SecurityOrigin origin(webkit_authentication_request_get_security_origin(request));
  if (!origin)
    return false;
  const char* protocol = webkit_security_origin_get_protocol(origin.get());
  const char* host = webkit_security_origin_get_host(origin.get());
  return protocol && g_ascii_strcasecmp(protocol, "http") == 0 && host && !is_local_host(host);
}

constexpr const char* ui_resource = "/org/example/talvira/dialogs/auth_dialog.ui";

template <class T>
constexpr builder::Parts<T> part{"auth_dialog.ui"};

// One open dialog per request; gone when the request is answered or dropped.
class LoginDialog : public Gtk::Dialog {
public:
  LoginDialog(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& ui, WebKitWebView* view,
              WebKitAuthenticationRequest* request)
      : Gtk::Dialog(object), request_(owned::ref(request)), user_(*part<Gtk::Entry>(ui, "user")),
        password_(*part<Gtk::Entry>(ui, "password"))
  {
    duty_ui::prepare_dialog(*this, view);
    add_button("Отмена", Gtk::RESPONSE_CANCEL);
    add_button("Войти", Gtk::RESPONSE_OK);
    set_default_response(Gtk::RESPONSE_OK);

    const std::string host = webkit_authentication_request_get_host(request);
    const char* realm = webkit_authentication_request_get_realm(request);
    part<Gtk::Label>(ui, "intro")->set_text("Сайт " + host + " просит войти.");
    // A line with nothing to say is not there at all.
    auto* realm_line = part<Gtk::Label>(ui, "realm");
    if (realm && *realm)
      realm_line->set_text(std::string("Раздел: ") + realm);
    else
      get_content_area()->remove(*realm_line);
    if (!over_plain_http(request))
      get_content_area()->remove(*part<Gtk::Label>(ui, "insecure"));
    if (!webkit_authentication_request_is_retry(request))
      get_content_area()->remove(*part<Gtk::Label>(ui, "retry"));
    const credentials::Credential proposed(webkit_authentication_request_get_proposed_credential(request));
    if (const char* name = proposed ? webkit_credential_get_username(proposed.get()) : nullptr)
      user_.set_text(name);

    g_signal_connect(request_.get(), "cancelled", G_CALLBACK(cancelled_cb), this);
    show_all();
    if (!user_.get_text().empty())
      password_.grab_focus();
  }

  ~LoginDialog() override { g_signal_handlers_disconnect_by_data(request_.get(), this); }

protected:
  void on_response(int response) override
  {
    if (answered_)
      return;
    answered_ = true;
    if (response == Gtk::RESPONSE_OK) {
      const credentials::Credential credential(webkit_credential_new(
          user_.get_text().c_str(), password_.get_text().c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE));
      webkit_authentication_request_authenticate(request_.get(), credential.get());
    } else {
      webkit_authentication_request_cancel(request_.get());
    }
    password_.set_text("");
    close_soon();
  }

private:
  void close_soon()
  {
    hide();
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
  Gtk::Entry& user_;
  Gtk::Entry& password_;
};

}  // namespace

void ask(WebKitWebView* view, WebKitAuthenticationRequest* request)
{
  // The dialog deletes itself once answered.
  auto ui = Gtk::Builder::create_from_resource(ui_resource);
  LoginDialog* dialog = nullptr;
  ui->get_widget_derived("TalviraLogin", dialog, view, request);
  if (!dialog)
    throw std::runtime_error("auth_dialog.ui has no TalviraLogin");
}

}  // namespace auth_dialog

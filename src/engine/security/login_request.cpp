#include "engine/security/login_request.h"

#include "browser_control/connection_security.h"
#include "dialogs/auth_dialog.h"
#include "engine/windows/view_window.h"
#include "engine/core/engine_owned.h"
#include "engine/security/credentials.h"

#include <memory>
#include <string>

namespace login_request {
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

auth_dialog::Request shown(WebKitAuthenticationRequest* request)
{
  auth_dialog::Request shown;
  shown.host = webkit_authentication_request_get_host(request);
  const char* realm = webkit_authentication_request_get_realm(request);
  shown.realm = realm ? realm : "";
  shown.insecure = over_plain_http(request);
  shown.retry = webkit_authentication_request_is_retry(request);
  const credentials::Credential proposed(webkit_authentication_request_get_proposed_credential(request));
  if (const char* name = proposed ? webkit_credential_get_username(proposed.get()) : nullptr)
    shown.user = name;
  return shown;
}

using Withdraw = sigc::slot<void>;

void cancelled_cb(WebKitAuthenticationRequest*, gpointer withdraw)
{
  (*static_cast<Withdraw*>(withdraw))();
}

void free_withdraw(gpointer withdraw, GClosure*)
{
  delete static_cast<Withdraw*>(withdraw);
}

}  // namespace

void ask(WebKitWebView* view, WebKitAuthenticationRequest* request)
{
  // Held by the dialog's answer, so for as long as the dialog is open.
  const std::shared_ptr<WebKitAuthenticationRequest> held = owned::ref(request);
  const Withdraw withdraw = auth_dialog::ask(
      view_window::toplevel_of(view), shown(request), [held](const std::optional<auth_dialog::Login>& login) {
        if (!login) {
          webkit_authentication_request_cancel(held.get());
          return;
        }
        const credentials::Credential credential(webkit_credential_new(
            login->user.c_str(), login->password.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE));
        webkit_authentication_request_authenticate(held.get(), credential.get());
      });
  // A request the engine drops closes its dialog; once the dialog has gone
  // the slot is empty and the handler does nothing.
  g_signal_connect_data(request, "cancelled", G_CALLBACK(cancelled_cb), new Withdraw(withdraw), free_withdraw,
                        GConnectFlags(0));
}

}  // namespace login_request

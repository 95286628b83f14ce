/*
 * Routes a view's "authenticate" signal by scheme: certificate and PIN requests go to
 * client_certificates, the rest to credentials and then login_request.
 */
#include "engine/navigation/authentication.h"

#include "engine/security/client_certificates.h"
#include "engine/security/credentials.h"
#include "engine/security/login_request.h"

namespace authentication {
namespace {

gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer)
{
  // Set ahead of the switch, so it holds whichever branch answers.
  webkit_authentication_request_set_can_save_credentials(request, FALSE);
  switch (webkit_authentication_request_get_scheme(request)) {
  case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
  case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
    client_certificates::answer(view, request);
    return TRUE;
  default:
    // Asks only when credentials::answer returns false.
    if (!credentials::answer(view, request))
      login_request::ask(view, request);
    // TRUE keeps WebKit's default login dialog from appearing.
    return TRUE;
  }
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), nullptr);
}

}  // namespace authentication

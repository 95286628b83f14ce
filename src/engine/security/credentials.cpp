/*
 * Carries a login typed in an address over to the site's login request: load() keeps it in the
 * view's page state under host and port, and answer() hands it over and clears it.
 */
#include "engine/security/credentials.h"

#include "engine/navigation/navigation_policy.h"
#include "engine/core/page_state.h"

#include "base/owned.h"

#include <memory>

namespace credentials {
namespace {

int port_of(GUri* uri)
{
  const int port = g_uri_get_port(uri);
  if (port > 0)
    return port;
  return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 ? 443 : 80;
}

}  // namespace

void load(WebKitWebView* view, const Split& address)
{
  auto& login = page_state::of(view).login;
  // Cleared even when the new address has no login, so an earlier one cannot answer for it.
  login.reset();
  if (address.found) {
    const owned::Uri uri(g_uri_parse(address.address.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (uri)
      login = PageState::Login{g_uri_get_host(uri.get()), port_of(uri.get()), address.user, address.password};
  }
  navigation_policy::user_loads(view, address.address);
  webkit_web_view_load_uri(view, address.address.c_str());
}

bool answer(WebKitWebView* view, WebKitAuthenticationRequest* request)
{
  auto& pending = page_state::of(view).login;
  // A mismatch leaves the login kept for a later request.
  if (!pending || webkit_authentication_request_is_retry(request) ||
      pending->host != webkit_authentication_request_get_host(request) ||
      pending->port != static_cast<int>(webkit_authentication_request_get_port(request)))
    return false;
  const Credential credential(
      webkit_credential_new(pending->user.c_str(), pending->password.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE));
  // Used once: a wrong password is asked for in the login dialog.
  pending.reset();
  webkit_authentication_request_authenticate(request, credential.get());
  return true;
}

}  // namespace credentials

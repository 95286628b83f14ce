#include "engine/security/credentials.h"

#include "engine/navigation/network_duties.h"
#include "engine/core/page_state.h"

#include "base/owned.h"

#include <memory>

namespace credentials {
namespace {

std::string unescaped(const char* part)
{
  if (!part)
    return {};
  const owned::String plain(g_uri_unescape_string(part, nullptr));
  return plain ? plain.get() : part;
}

int port_of(GUri* uri)
{
  const int port = g_uri_get_port(uri);
  if (port > 0)
    return port;
  return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 ? 443 : 80;
}

}  // namespace

Split split(const std::string& address)
{
  Split result{address, {}, {}, false};
  const auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD);
  const owned::Uri uri(g_uri_parse(address.c_str(), flags, nullptr));
  if (!uri || !g_uri_get_user(uri.get()))
    return result;
  const char* scheme = g_uri_get_scheme(uri.get());
  if (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0)
    return result;
  result.address = owned::take(g_uri_join(G_URI_FLAGS_ENCODED, scheme, nullptr, g_uri_get_host(uri.get()),
                                         g_uri_get_port(uri.get()), g_uri_get_path(uri.get()),
                                         g_uri_get_query(uri.get()), g_uri_get_fragment(uri.get())));
  result.user = unescaped(g_uri_get_user(uri.get()));
  result.password = unescaped(g_uri_get_password(uri.get()));
  result.found = true;
  return result;
}

void load(WebKitWebView* view, const Split& address)
{
  auto& login = page_state::of(view).login;
  login.reset();
  if (address.found) {
    const owned::Uri uri(g_uri_parse(address.address.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (uri)
      login = PageState::Login{g_uri_get_host(uri.get()), port_of(uri.get()), address.user, address.password};
  }
  network_duties::user_loads(view, address.address);
  webkit_web_view_load_uri(view, address.address.c_str());
}

bool answer(WebKitWebView* view, WebKitAuthenticationRequest* request)
{
  auto& pending = page_state::of(view).login;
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

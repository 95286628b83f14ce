/*
 * Takes a user name and password out of a typed http or https address and offers them once when
 * the server asks for a login. split separates the login from the address, load stores it on the
 * view and opens the bare address, and answer uses it if the request comes from the same host and
 * port. Loading an address without a login drops whatever was stored before.
 */
#include "browser_control/credentials.h"

#include "browser_control/network_duties.h"

#include "ui/owned.h"

#include <memory>

namespace credentials {
namespace {

constexpr const char* pending_key = "talvira-address-login";

struct Pending {
  std::string host;
  int port;
  std::string user;
  std::string password;
};

// A null part gives an empty string, and a part with a broken escape is kept as written. For
// example, "p%40ss" becomes "p@ss".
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
  // GUri reports -1 when the address names no port, while the login request carries a real one, so
  // the scheme's default is filled in for the comparison.
  return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 ? 443 : 80;
}

}  // namespace

Split split(const std::string& address)
{
  Split result{address, {}, {}, false};
  // ENCODED keeps percent-escapes as typed, so the address can be joined again unchanged;
  // HAS_PASSWORD splits the user from the password at the colon.
  const auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD);
  const owned::Uri uri(g_uri_parse(address.c_str(), flags, nullptr));
  if (!uri || !g_uri_get_user(uri.get()))
    return result;
  const char* scheme = g_uri_get_scheme(uri.get());
  if (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0)
    return result;
  // The null after the scheme is the place of the login. A port of -1 leaves the port out.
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
  if (address.found) {
    const owned::Uri uri(g_uri_parse(address.address.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (uri)
      g_object_set_data_full(G_OBJECT(view), pending_key,
                             new Pending{g_uri_get_host(uri.get()), port_of(uri.get()), address.user, address.password},
                             [](gpointer p) { delete static_cast<Pending*>(p); });
  } else {
    g_object_set_data(G_OBJECT(view), pending_key, nullptr);
  }
  network_duties::user_loads(view, address.address);
  webkit_web_view_load_uri(view, address.address.c_str());
}

bool answer(WebKitWebView* view, WebKitAuthenticationRequest* request)
{
  auto* pending = static_cast<Pending*>(g_object_get_data(G_OBJECT(view), pending_key));
  // False leaves the request to the caller. A retry means that a login was already refused.
  if (!pending || webkit_authentication_request_is_retry(request) ||
      pending->host != webkit_authentication_request_get_host(request) ||
      pending->port != static_cast<int>(webkit_authentication_request_get_port(request)))
    return false;
  // Must be built before the stored login is cleared, because clearing deletes the object that
  // pending points to.
  const Credential credential(
      webkit_credential_new(pending->user.c_str(), pending->password.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE));
  // Used once: a wrong password is asked for in the login dialog.
  g_object_set_data(G_OBJECT(view), pending_key, nullptr);
  webkit_authentication_request_authenticate(request, credential.get());
  return true;
}

}  // namespace credentials

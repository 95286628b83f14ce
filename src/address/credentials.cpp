/*
 * Takes the user name and password out of an http or https address: split() parses the address,
 * rejoins it without the user part and decodes both pieces through unescaped().
 */
#include "address/credentials.h"

#include "base/owned.h"

namespace credentials {
namespace {

std::string unescaped(const char* part)
{
  if (!part)
    return {};
  const owned::String plain(g_uri_unescape_string(part, nullptr));
  return plain ? plain.get() : part;
}

}  // namespace

Split split(const std::string& address)
{
  Split result{address, {}, {}, false};
  // Escapes stay encoded so that "/a%2Fb" survives the rejoining; the password flag makes
  // "u:p%40q" come apart into "u" and "p@q".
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

}  // namespace credentials

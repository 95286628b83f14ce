/*
 * Sorts a page's address and certificate facts into one lock state, then turns that state into the
 * words and the picture file name shown for it.
 */
#include "browser_control/connection_security.h"

#include "base/owned.h"
#include "site/site.h"

#include <gio/gio.h>

bool is_local_host(const std::string& host)
{
  std::string name = host;
  // An IPv6 host may come bracketed, but GLib's address parser wants it bare: "[::1]" becomes
  // "::1".
  if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  while (!name.empty() && name.back() == '.')
    name.pop_back();
  const std::string lower = owned::take(g_ascii_strdown(name.c_str(), -1));
  const std::string suffix = ".localhost";
  // The suffix keeps its dot and must follow something: "a.localhost" passes, "notlocalhost" and a
  // bare ".localhost" do not.
  if (lower == "localhost" ||
      (lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0))
    return true;
  // Null unless the text is a literal IP address; no name is looked up, so other names count as
  // remote.
  const owned::Object<GInetAddress> address(g_inet_address_new_from_string(lower.c_str()));
  return address && g_inet_address_get_is_loopback(address.get());
}

ConnectionSecurity::Lock lock_for(const std::string& address, bool tls, unsigned certificate_errors,
                                  bool insecure_content, bool own_page)
{
  using Lock = ConnectionSecurity::Lock;
  if (own_page)
    return Lock::none;
  const std::string scheme = owned::take(g_uri_parse_scheme(address.c_str()));
  if (g_ascii_strcasecmp(scheme.c_str(), "https") == 0) {
    // An https address the engine has no certificate for showed nothing of
    // the site's: the load has not got that far.
    if (!tls)
      return Lock::none;
    // Tested before mixed content, so a page with both problems reports the certificate.
    if (certificate_errors != 0)
      return Lock::accepted_certificate;
    return insecure_content ? Lock::mixed_content : Lock::secure;
  }
  if (g_ascii_strcasecmp(scheme.c_str(), "http") != 0)
    return Lock::none;
  return is_local_host(site::host_of(address)) ? Lock::none : Lock::insecure;
}

std::string lock_words(ConnectionSecurity::Lock lock)
{
  using Lock = ConnectionSecurity::Lock;
  switch (lock) {
  case Lock::secure: return "Защищённое соединение";
  case Lock::mixed_content: return "Соединение защищено не полностью";
  case Lock::accepted_certificate: return "Сертификат не проверен: вы решили продолжить";
  case Lock::insecure: return "Соединение не защищено";
  case Lock::none: break;
  }
  return {};
}

const char* lock_picture(ConnectionSecurity::Lock lock)
{
  using Lock = ConnectionSecurity::Lock;
  // Lock::none gets the warning picture too, so callers must check for it themselves.
  return lock == Lock::secure ? "lock-secure.png" : lock == Lock::insecure ? "lock-open.png" : "lock-warning.png";
}

#include "site/https_first.h"

#include "site/glib_owned.h"

namespace site {
namespace {

// "Почта.РФ", "почта.рф." and "xn--80a1acny.xn--p1ai" name one host.
std::string canonical(const std::string& host)
{
  std::string name = host;
  if (!name.empty() && name.back() == '.')
    name.pop_back();
  const owned::String ascii(g_hostname_to_ascii(name.c_str()));
  return ascii ? std::string(ascii.get()) : name;
}

}  // namespace

bool HttpsFirst::tries_https(const std::string& host) const
{
  return without_https_.count(canonical(host)) == 0;
}

void HttpsFirst::remember_no_https(const std::string& host)
{
  without_https_.insert(canonical(host));
}

HttpsFirst& https_first()
{
  static HttpsFirst memory;
  return memory;
}

}  // namespace site

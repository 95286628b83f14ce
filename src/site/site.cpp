#include "site/site.h"

#include "base/owned.h"

#include <libpsl.h>

namespace site {
namespace {

using owned::String;
using owned::Uri;

Uri parse(const std::string& uri)
{
  return Uri(g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr));
}

// The one list of the program: the copy built into the library, ready at
// once, where reading the system's copy would cost the first Enter up to a
// dozen milliseconds. Debian builds it from the publicsuffix package; a
// suffix newer than that is still reached with a path or a port.
const psl_ctx_t* suffix_list()
{
  return psl_builtin();
}

}  // namespace

std::string host_of(const std::string& uri)
{
  const Uri parsed = parse(uri);
  const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
  return host ? host : "";
}

std::string host_or_address(const std::string& uri)
{
  const std::string host = host_of(uri);
  return host.empty() ? uri : host;
}

std::string origin_of(const std::string& uri)
{
  const Uri parsed = parse(uri);
  if (!parsed)
    return uri;
  std::string origin = g_uri_get_scheme(parsed.get());
  origin += "://";
  if (const char* host = g_uri_get_host(parsed.get()))
    origin += host;
  if (g_uri_get_port(parsed.get()) > 0)
    origin += ":" + std::to_string(g_uri_get_port(parsed.get()));
  return origin;
}

std::string registrable_domain_of(const std::string& uri)
{
  const std::string host = host_of(uri);
  if (host.empty() || g_hostname_is_ip_address(host.c_str()))
    return host;
  const String lower(g_utf8_strdown(host.c_str(), -1));
  const char* domain = psl_registrable_domain(suffix_list(), lower.get());
  return domain ? domain : lower.get();
}

bool is_public_suffix(const std::string& name)
{
  return psl_is_public_suffix2(suffix_list(), name.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE);
}

std::string key_of(Notion notion, const std::string& uri)
{
  switch (notion) {
  case Notion::host: return host_of(uri);
  case Notion::origin: return origin_of(uri);
  case Notion::registrable_domain: return registrable_domain_of(uri);
  }
  return uri;
}

}  // namespace site

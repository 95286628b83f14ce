#include "address/address_display.h"

#include "base/owned.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <string_view>

namespace {

// `uri` without the "user:password@" of its authority, if any.
std::string without_credentials(const std::string& uri)
{
  const size_t slashes = uri.find("://");
  if (slashes == std::string::npos || uri.find_first_of("/?#") < slashes)
    return uri;
  const size_t start = slashes + 3;
  const size_t end = std::min(uri.find_first_of("/?#", start), uri.size());
  const size_t at = end > start ? uri.rfind('@', end - 1) : std::string::npos;
  if (at == std::string::npos || at < start)
    return uri;
  return uri.substr(0, start) + uri.substr(at + 1);
}

}  // namespace

std::string shown_address(const std::string& uri)
{
  // The page's source is shown under the page's own address.
  constexpr std::string_view source = "view-source:";
  if (uri.compare(0, source.size(), source) == 0)
    return std::string(source) + shown_address(uri.substr(source.size()));
  const std::string address = without_credentials(uri);
  // The engine's own rules decide which hosts and escapes are safe to decode.
  const owned::String shown(webkit_uri_for_display(address.c_str()));
  return shown ? shown.get() : address;
}

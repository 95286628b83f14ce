/*
 * Keeps the hosts opened over http in one map, where presence alone turns https off and the value
 * tells whether https was missing altogether. Each lookup and insertion goes through canonical(),
 * so spellings of one host meet in one entry.
 */
#include "site/https_first.h"

#include "base/owned.h"
#include "site/site.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace site {
namespace {

// "Почта.РФ", "почта.рф." and "xn--80a1acny.xn--p1ai" name one host.
std::string canonical(const std::string& host)
{
  std::string name = host;
  if (!name.empty() && name.back() == '.')
    name.pop_back();
  // Null when the name cannot be converted; the name is then lowercased as it stands.
  const owned::String ascii(g_hostname_to_ascii(name.c_str()));
  const owned::String lower(g_ascii_strdown(ascii ? ascii.get() : name.c_str(), -1));
  return lower.get();
}

constexpr std::array<std::string_view, 10> local_top_levels = {
  "test", "local", "localhost", "internal", "example", "invalid", "lan", "home", "corp", "localdomain",
};

bool ends_with(std::string_view s, std::string_view end)
{
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

bool HttpsFirst::tries_https(const std::string& host) const
{
  return over_http_.count(canonical(host)) == 0;
}

void HttpsFirst::remember_no_https(const std::string& host)
{
  // Overwrites an earlier false: missing https is the stronger finding.
  over_http_[canonical(host)] = true;
}

void HttpsFirst::remember_http_chosen(const std::string& host)
{
  // emplace leaves an existing entry alone, so a host already marked true is not lowered to false.
  over_http_.emplace(canonical(host), false);
}

bool HttpsFirst::known_without_https(const std::string& host) const
{
  const auto it = over_http_.find(canonical(host));
  return it != over_http_.end() && it->second;
}

std::vector<std::string> HttpsFirst::over_http() const
{
  std::vector<std::string> hosts;
  for (const auto& [host, missing] : over_http_)
    hosts.push_back(host);
  return hosts;
}

bool is_local_name(const std::string& ascii_host)
{
  const size_t dot = ascii_host.rfind('.');
  // "printer.lan" gives "lan"; with no dot the whole name is tested, which is how plain
  // "localhost" matches.
  const std::string_view top = std::string_view(ascii_host).substr(dot == std::string::npos ? 0 : dot + 1);
  return std::find(local_top_levels.begin(), local_top_levels.end(), top) != local_top_levels.end() ||
         ends_with(ascii_host, ".home.arpa");
}

bool is_public_host(const std::string& host)
{
  // A bracket opens an IPv6 literal such as "[::1]".
  if (host.empty() || host[0] == '[' || g_hostname_is_ip_address(host.c_str()))
    return false;
  const std::string name = canonical(host);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size())
    return false;
  const std::string top = name.substr(dot + 1);
  // A last label of digits makes the host an IPv4 address to a URL parser.
  if (std::all_of(top.begin(), top.end(), [](char c) { return g_ascii_isdigit(c); }))
    return false;
  return !is_local_name(name) && is_public_suffix(top);
}

}  // namespace site

/*
 * Decides whether a page's address is named by one of the loaded lists. add_list sorts the rules
 * about pages into exceptions, bare hosts held in a hash map, and patterns that need glob.
 * list_naming asks the three in that order, so an exception from one list also clears a page named
 * by another. Each entry holds an index into names_, and the pointer handed back points into that
 * vector, so a later add_list may invalidate it.
 */
#include "content_filter/bad_sites.h"

#include <algorithm>
#include <cctype>

namespace content_filter {
namespace {

bool separator(char c)
{
  return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '%');
}

// The list's wildcards: '*' is anything, '^' a separator or the end.
bool glob(const char* p, const char* t, const char* end, bool to_end)
{
  while (*p) {
    if (*p == '*') {
      while (*p == '*')
        ++p;
      if (!*p)
        return true;
      // Tries every tail, the empty one at `end` included, so that "*^" can still match where the
      // text stops.
      for (const char* from = t; from <= end; ++from)
        if (glob(p, from, end, to_end))
          return true;
      return false;
    }
    if (*p == '^') {
      // At the end '^' uses up no text: "example.com^" matches "example.com" as well as
      // "example.com/".
      if (t == end) {
        ++p;
        continue;
      }
      if (!separator(*t))
        return false;
    } else if (t == end || std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*t))) {
      return false;
    }
    ++p;
    ++t;
  }
  return !to_end || t == end;
}

// The text of a list's rule that names a whole site: "example.com".
std::string host_of_rule(const NetworkRule& rule)
{
  std::string host = rule.pattern;
  // Keys must equal what list_naming looks up, a lower-case host with no '^'.
  if (!host.empty() && host.back() == '^')
    host.pop_back();
  for (char& c : host)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

}  // namespace

bool matches(const NetworkRule& rule, const std::string& host, const std::string& address)
{
  const char* text = address.c_str();
  const char* end = text + address.size();
  const char* p = rule.pattern.c_str();
  if (rule.domain_anchor) {
    // The host as the address writes it, past the scheme and any login.
    const size_t scheme = address.find("://");
    if (host.empty() || scheme == std::string::npos)
      return false;
    size_t from = scheme + 3;
    const size_t authority_end = std::min(address.find_first_of("/?#", from), address.size());
    if (const size_t login = address.rfind('@', authority_end); login != std::string::npos && login >= from)
      from = login + 1;
    // The host itself, or any of its parent domains.
    for (size_t at = from; at < authority_end; ++at)
      if ((at == from || address[at - 1] == '.') && glob(p, text + at, end, rule.end_anchor))
        return true;
    return false;
  }
  if (rule.start_anchor)
    return glob(p, text, end, rule.end_anchor);
  for (const char* from = text; from <= end; ++from)
    if (glob(p, from, end, rule.end_anchor))
      return true;
  return false;
}

void BadSites::add_list(const std::string& name, const std::string& text)
{
  const size_t list = names_.size();
  names_.push_back(name);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    const Line line = read_line(text.substr(at, end - at));
    at = end + 1;
    if (line.kind != Line::Kind::network || !line.network.about_pages())
      continue;
    const NetworkRule& rule = line.network;
    if (rule.exception)
      exceptions_.push_back({rule, list});
    else if (rule.pure_host())
      hosts_.emplace(host_of_rule(rule), list);
    else
      patterns_.push_back({rule, list});
  }
}

const std::string* BadSites::list_naming(const std::string& host, const std::string& address) const
{
  for (const Pattern& e : exceptions_)
    if (matches(e.rule, host, address))
      return nullptr;
  // For "a.b.com" this looks up "a.b.com", "b.com", then "com", so the longest listed name wins.
  for (size_t from = 0; from < host.size(); ++from) {
    if (from != 0 && host[from - 1] != '.')
      continue;
    if (const auto it = hosts_.find(host.substr(from)); it != hosts_.end())
      return &names_[it->second];
  }
  for (const Pattern& p : patterns_)
    if (matches(p.rule, host, address))
      return &names_[p.list];
  return nullptr;
}

}  // namespace content_filter

#include "address/history.h"

#include <algorithm>
#include <iterator>

bool AddressHistory::add(const std::string& text)
{
  if (!index_.insert(text).second)
    return false;
  entries_.push_front(text);
  return true;
}

std::string AddressHistory::completion(const std::string& typed) const
{
  if (typed.empty())
    return {};
  // No UTF-8 text holds the byte 0xFF, so this bounds every entry that
  // begins with `typed`; in sorted order the first and the last of them have
  // the same common beginning as all of them.
  const auto first = index_.lower_bound(typed);
  const auto end = index_.lower_bound(typed + '\xff');
  if (first == end)
    return {};
  const std::string& a = *first;
  const std::string& b = *std::prev(end);
  size_t n = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
  if (typed.find_first_of("?#") != std::string::npos)
    return {};
  // The slashes after the scheme are not yet the host's end.
  const size_t scheme = a.find("://");
  const bool leading = scheme != std::string::npos && a.find_first_of("/?#") == scheme + 1;
  const size_t from = leading && typed.size() < scheme + 3 ? scheme + 3 : typed.size();
  const size_t stop = a.find_first_of("/?#", from);
  if (stop != std::string::npos)
    n = std::min(n, a[stop] == '/' ? stop + 1 : stop);
  // Never cut a character in two.
  while (n > typed.size() && n < a.size() && (static_cast<unsigned char>(a[n]) & 0xC0) == 0x80)
    --n;
  return a.substr(0, n);
}

#pragma once

#include "content_filter/list_line.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace content_filter {

// The lists of dangerous sites (uBlock Origin's badware list, URLhaus):
// which of them, if any, names a page the user is about to open. Only the
// rules about pages themselves count: those for the page's own type, and
// the bare host names, which stand for the whole site.
class BadSites {
public:
  // `name` is how the page warning the user names the list.
  void add_list(const std::string& name, const std::string& text);

  // The name of the first list that names the page at `address`, whose host
  // is `host` (lower-case ASCII), or null when none does.
  const std::string* list_naming(const std::string& host, const std::string& address) const;

  bool empty() const { return hosts_.empty() && patterns_.empty(); }

private:
  struct Pattern {
    NetworkRule rule;
    size_t list;
  };
  std::vector<std::string> names_;
  std::unordered_map<std::string, size_t> hosts_;  // host → list
  std::vector<Pattern> patterns_, exceptions_;
};

// Whether the list's address pattern `rule` matches `address`, whose host
// is `host`.
bool matches(const NetworkRule& rule, const std::string& host, const std::string& address);

}  // namespace content_filter

#pragma once

#include <string>
#include <vector>

namespace content_filter {

// A filter list on the system, and what its filters are for.
struct List {
  enum class Use { ads, dangerous } use;
  std::string path;
  // How the warning page names a list of dangerous sites.
  std::string name;
};

// The lists of uBlock Origin's assets in the first of `folders` that holds
// them; none when none does.
std::vector<List> lists_in(const std::vector<std::string>& folders);

// Those of the system's uBlock Origin package, for Firefox or Chromium,
// whichever is installed.
std::vector<List> system_lists();

}  // namespace content_filter

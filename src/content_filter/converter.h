#pragma once

// content_filter/: the ad blockers' filter lists read and turned into the engine's content rules, in plain C++.

#include "content_filter/list_line.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// Turns filter lists (EasyList, EasyPrivacy and the like) into the engine's
// own content rules: the JSON that WebKit's content filter store compiles.
// Block rules, their @@ exceptions and plain element hiding come across;
// what the format cannot say is left out and counted.
namespace content_filter {

// What one conversion made and what it left out, by reason.
struct Report {
  size_t rules = 0;
  std::array<size_t, static_cast<size_t>(LeftOut::other) + 1> left_out{};

  size_t left_out_of(LeftOut why) const { return left_out[static_cast<size_t>(why)]; }
  size_t left_out_total() const;
};

class Converter {
public:
  enum class Use { ads, dangerous };
  // A list of dangerous sites stops requests to the sites it names from
  // other sites' pages only, and their pages (see page_filter()): a site
  // the user chose to open all the same then works as it is.
  void add_list(const std::string& text, Use use = Use::ads);

  // The rules as filters of at most `max_rules` rules each, in the order the
  // engine needs: an exception lifts only the blocks before it in its own
  // filter, so every filter of blocks carries all the exceptions after
  // them, and "important" blocks after those. Element hiding comes in
  // filters of its own.
  std::vector<std::string> filters(size_t max_rules);

  // The dangerous sites' pages, stopped before they are asked for: a
  // filter of its own for the page itself (the top document), so that a
  // site the user chose to open all the same can be let through alone, and
  // so that the browser can tell its warning is due.
  std::string page_filter();

  // Every rule, in the order above, unsplit, the pages' last.
  std::vector<std::string> rules();

  // Valid after filters() or rules().
  const Report& report() const { return report_; }

private:
  struct List {
    std::string text;
    Use use;
  };
  void convert();

  std::vector<List> lists_;
  bool converted_ = false;
  std::vector<std::string> blocks_, exceptions_, important_, hiding_;
  // Whole pages let alone: by everything, or by the hiding of elements only.
  std::vector<std::string> page_exceptions_, hiding_exceptions_;
  // The dangerous sites' pages: blocks, then their exceptions.
  std::vector<std::string> pages_, page_lifts_;
  Report report_;
};

// The engine rules one list line turns into, each a JSON object, in the
// order the filters hold them; none for a comment or a line left out.
std::vector<std::string> rules_of_line(const std::string& line);

// The engine's URL pattern (its small subset of regular expressions) for an
// address pattern of the lists; a separator at the end may need two.
std::vector<std::string> url_filters_of(const NetworkRule& rule);

}  // namespace content_filter

#pragma once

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
  // `third_party_only`: the list's rules stop requests to the sites it names
  // from other sites' pages only. For the lists of dangerous sites, whose
  // pages are stopped by a warning of the browser's own instead: a site the
  // user chose to open all the same then works as it is.
  void add_list(const std::string& text, bool third_party_only = false);

  // The rules as filters of at most `max_rules` rules each, in the order the
  // engine needs: an exception lifts only the blocks before it in its own
  // filter, so every filter of blocks carries all the exceptions after
  // them, and "important" blocks after those. Element hiding comes in
  // filters of its own.
  std::vector<std::string> filters(size_t max_rules);

  // Every rule, in the order above, unsplit.
  std::vector<std::string> rules();

  // Valid after filters() or rules().
  const Report& report() const { return report_; }

private:
  struct List {
    std::string text;
    bool third_party_only;
  };
  void convert();

  std::vector<List> lists_;
  bool converted_ = false;
  std::vector<std::string> blocks_, exceptions_, important_, hiding_;
  // Whole pages let alone: by everything, or by the hiding of elements only.
  std::vector<std::string> page_exceptions_, hiding_exceptions_;
  Report report_;
};

// The engine rules one list line turns into, each a JSON object, in the
// order the filters hold them; none for a comment or a line left out.
std::vector<std::string> rules_of_line(const std::string& line);

// The engine's URL pattern (its small subset of regular expressions) for an
// address pattern of the lists; a separator at the end may need two.
std::vector<std::string> url_filters_of(const NetworkRule& rule);

}  // namespace content_filter

#pragma once

#include <map>
#include <string>

namespace site {

// The zoom the user chose for each site, for the run. Keyed by bare host: a
// site's pages read alike over either scheme and on any port, and the size
// is for the reader's eyes, not a matter of trust.
class Zoom {
public:
  // The level chosen for `uri`'s site; 1.0, the page's own size, when none was.
  double level_for(const std::string& uri) const;
  void choose(const std::string& uri, double level);

  // Whether any site was zoomed yet: until then every page keeps its own size.
  bool any() const { return !levels_.empty(); }

  // Whether the two addresses share one zoom.
  static bool same_site(const std::string& a, const std::string& b);

private:
  std::map<std::string, double> levels_;
};

}  // namespace site

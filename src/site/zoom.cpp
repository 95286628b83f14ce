/*
 * Looks levels up by host without inserting, so reading a zoom never makes any() true. Addresses
 * with no host share one entry.
 */
#include "site/zoom.h"

#include "site/site.h"

namespace site {

double Zoom::level_for(const std::string& uri) const
{
  const auto known = levels_.find(host_of(uri));
  return known == levels_.end() ? 1.0 : known->second;
}

void Zoom::choose(const std::string& uri, double level)
{
  levels_[host_of(uri)] = level;
}

bool Zoom::same_site(const std::string& a, const std::string& b)
{
  return host_of(a) == host_of(b);
}

}  // namespace site

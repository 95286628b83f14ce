/*
 * Creates a zeroed count on first lookup; map references survive later insertions.
 */
#include "site/dialog_counts.h"

#include "site/site.h"

namespace site {

DialogCounts::Count& DialogCounts::of(const std::string& uri)
{
  return counts_[origin_of(uri)];
}

}  // namespace site

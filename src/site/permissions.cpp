#include "site/permissions.h"

#include "site/site.h"

namespace site {

Permissions::Decision Permissions::decide(const std::string& uri, const std::string& kind) const
{
  const auto known = answers_.find({origin_of(uri), kind});
  if (known == answers_.end())
    return Decision::ask;
  return known->second ? Decision::allow : Decision::deny;
}

void Permissions::take(const std::string& uri, const std::string& kind, Reply reply)
{
  if (reply != Reply::none)
    answers_[{origin_of(uri), kind}] = reply == Reply::allow;
}

}  // namespace site

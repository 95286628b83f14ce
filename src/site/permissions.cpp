/*
 * Keeps answers in a map ordered by origin and then kind, so one lookup decides a request and one
 * short walk lists an origin's answers.
 */
#include "site/permissions.h"

#include "site/site.h"

namespace site {

const AccessKind* access_kind(const std::string& kind)
{
  for (const AccessKind* known : access::all)
    if (kind == known->kind)
      return known;
  return nullptr;
}

Permissions::Decision Permissions::decide(const std::string& uri, const std::string& kind) const
{
  // The kind is matched whole: an answer for "camera+microphone" does not settle a later request
  // for "camera".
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

std::vector<Permissions::Answer> Permissions::answers_for(const std::string& uri) const
{
  const std::string origin = origin_of(uri);
  std::vector<Answer> answers;
  // The empty string sorts before every kind, so this starts at the origin's first answer and
  // stops at the next origin.
  for (auto it = answers_.lower_bound({origin, ""}); it != answers_.end() && it->first.first == origin; ++it)
    answers.push_back({it->first.second, it->second});
  return answers;
}

void Permissions::forget(const std::string& uri, const std::string& kind)
{
  answers_.erase({origin_of(uri), kind});
}

}  // namespace site

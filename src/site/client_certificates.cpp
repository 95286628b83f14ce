/*
 * Stores choices by origin, so an empty result means never asked, while a Choice with `none` set
 * is a remembered refusal.
 */
#include "site/client_certificates.h"

#include "site/site.h"

namespace site {

std::string ClientCertificates::key(const std::string& uri)
{
  return origin_of(uri);
}

std::optional<ClientCertificates::Choice> ClientCertificates::choice_for(const std::string& uri) const
{
  const auto known = choices_.find(key(uri));
  if (known == choices_.end())
    return std::nullopt;
  return known->second;
}

}  // namespace site

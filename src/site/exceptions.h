#pragma once

#include "site/site.h"

#include <set>
#include <string>

namespace site {

// Sites the user exempted from one of the program's protections, each kind
// of exception keyed by the notion of site that suits it.
class Exceptions {
public:
  explicit Exceptions(Notion notion) : notion_(notion) {}

  void add(const std::string& uri) { sites_.insert(key_of(notion_, uri)); }
  void remove(const std::string& uri) { sites_.erase(key_of(notion_, uri)); }
  bool covers(const std::string& uri) const { return sites_.count(key_of(notion_, uri)) > 0; }

private:
  Notion notion_;
  std::set<std::string> sites_;
};

}  // namespace site

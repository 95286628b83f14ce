#pragma once

#include <string>

// User names and passwords written into web addresses: they never stay in
// an address the engine loads, shows or caches, and go to the site's login
// request instead (engine/security/credentials.h hands them over).
namespace credentials {

struct Split {
  std::string address;  // without "user:password@"
  std::string user;
  std::string password;
  bool found = false;   // the address carried a user part at all
};

// `address` with any user part of an http or https address taken out;
// other addresses come back as they are.
Split split(const std::string& address);

}  // namespace credentials

#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

// User names and passwords written into web addresses: they never stay in
// an address the engine loads, shows or caches, and go to the site's login
// request instead.
namespace credentials {

struct CredentialFree {
  void operator()(WebKitCredential* credential) const { webkit_credential_free(credential); }
};
// A login of our own to hand to the engine.
using Credential = std::unique_ptr<WebKitCredential, CredentialFree>;

struct Split {
  std::string address;  // without "user:password@"
  std::string user;
  std::string password;
  bool found = false;   // the address carried a user part at all
};

// `address` with any user part of an http or https address taken out;
// other addresses come back as they are.
Split split(const std::string& address);

// Loads `address` in `view`, keeping what its user part said for the
// site's first login request.
void load(WebKitWebView* view, const Split& address);

// Answers `request` with what the view's latest address said, once; false
// when it has nothing for that site.
bool answer(WebKitWebView* view, WebKitAuthenticationRequest* request);

}  // namespace credentials

#pragma once

#include "address/credentials.h"

#include <webkit2/webkit2.h>

#include <memory>

// The engine's part of the user part of an address: the address loaded
// without it, and what it said given to the site's first login request.
namespace credentials {

struct CredentialFree {
  void operator()(WebKitCredential* credential) const { webkit_credential_free(credential); }
};
// A login of our own to hand to the engine.
using Credential = std::unique_ptr<WebKitCredential, CredentialFree>;

// Loads `address` in `view`, keeping what its user part said for the
// site's first login request.
void load(WebKitWebView* view, const Split& address);

// Answers `request` with what the view's latest address said, once; false
// when it has nothing for that site.
bool answer(WebKitWebView* view, WebKitAuthenticationRequest* request);

}  // namespace credentials

#pragma once

#include "base/owned.h"

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

// The user's certificates on PKCS#11 tokens (smart cards, USB tokens,
// softhsm), through the modules registered with p11-kit, the same the
// engine's TLS library loads.
namespace token_certificates {

struct Certificate {
  std::string subject;  // who it names, as the lock's popover says it
  std::string token;    // the token's label
  std::string uri;      // PKCS#11 URIs of the certificate and of its key
  std::string key_uri;
  // From the two URIs, ready to send.
  owned::Object<GTlsCertificate> certificate;
};

// Lists the certificates that have a private key on their token, or may
// have one behind its PIN, off the main thread: a token can take its time.
// `done` runs on the main loop with them, unless `cancellable` was cancelled
// by then.
void list(GCancellable* cancellable, std::function<void(std::vector<Certificate>)> done);

}  // namespace token_certificates

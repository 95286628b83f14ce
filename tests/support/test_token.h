#pragma once

#include <string>

// PKCS#11 tokens of the test program's own, in softhsm: the one module
// p11-kit registers for this process and the engine's processes, keeping
// its tokens in a folder nothing outside the test program sees.
class TestTokens {
public:
  // Gives softhsm a configuration of its own and makes it the only module
  // registered, over the system's list, inside the mount namespace that
  // TestAuthority::trust_in_this_process() made. Call it before main(), and
  // only once that succeeded. False, with the reason in failure(), when it
  // cannot.
  static bool register_in_this_process();
  static const std::string& failure();

  // A new token labelled `label`, its PIN `pin`, holding the certificate and
  // key of `pem_file` (as TestAuthority::client_certificate_file writes it).
  // A process sees the tokens there were when it loaded the module: make
  // tokens before they are first used.
  static void add(const std::string& label, const std::string& pin, const std::string& pem_file);
};

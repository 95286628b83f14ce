#pragma once

#include "base/owned.h"

#include <gio/gio.h>

#include <string>

// Runs a command line of the test's tools (certtool, say), throwing with
// its error output when it cannot run or fails.
void run_tool(const std::string& command);

// A certificate authority made for one test program, with GnuTLS's certtool,
// and the certificates it signs: for servers on 127.0.0.1 and for clients.
// trust_in_this_process() makes it the only authority this process and the
// engine's processes trust; nothing outside the test program sees it.
class TestAuthority {
public:
  // The program's one authority, made on first use.
  static TestAuthority& get();

  // Makes the authority the system's trusted list inside a mount namespace
  // of this process's own, for it and its children. Call it before main(),
  // from a namespace-scope initializer: a process with threads cannot take
  // a namespace of its own. False, with the reason in failure(), when the
  // system allows no namespace.
  static bool trust_in_this_process();
  static const std::string& failure();

  // A certificate and key for a server named `name` (a host name, or an
  // IP address), signed by the authority.
  owned::Object<GTlsCertificate> server_certificate(const std::string& name);
  // One no authority signed, for the same name.
  owned::Object<GTlsCertificate> self_signed_certificate(const std::string& name);
  // A client's certificate and key, signed by the authority, as one PEM file
  // (certificate, then key); its subject's common name is `common_name`.
  std::string client_certificate_file(const std::string& common_name);
  // The same as a PKCS#12 file, behind `password`.
  std::string client_certificate_pkcs12(const std::string& common_name, const std::string& password);

  const std::string& certificate_file() const { return ca_cert_; }

  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

private:
  TestAuthority();
  ~TestAuthority();
  std::string issue(const std::string& stem, const std::string& template_text, bool self_signed);

  std::string folder_, ca_key_, ca_cert_;
  int issued_ = 0;
};

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Who a tab's page comes from and how safely: what the address box shows
// as its lock and what the lock's popover tells. Plain data, made by the
// adapter from the engine's own facts about the page's main resource, never
// from anything the page says of itself.
struct ConnectionSecurity {
  enum class Lock {
    none,                  // the browser's own pages, file:, local http, nothing loaded
    secure,                // https, a valid certificate, no insecure content shown
    mixed_content,         // https, but the page showed content that came over http
    accepted_certificate,  // https with a certificate that failed, which the user accepted
    insecure,              // plain http to another machine
  };

  struct Certificate {
    std::string subject, issuer;
    std::int64_t not_before = 0, not_after = 0;  // Unix time; 0 when unknown
    // The chain as the site sent it, DER, the site's own first.
    std::vector<std::vector<std::uint8_t>> chain;
  };

  Lock lock = Lock::none;
  std::string address;  // the page's, as the engine names it
  std::string host;
  bool encrypted = false;
  std::string protocol;  // "TLS 1.3", when the engine tells; empty otherwise
  Certificate certificate;  // for an encrypted page
  // Why the certificate failed its check, in Russian; empty when it passed.
  std::string certificate_problem;
  // The page showed content fetched over plain http.
  bool insecure_content = false;
};

// Whether `host` is this machine: localhost (and its subdomains) or a
// loopback address. Plain http to it never crosses the network.
bool is_local_host(const std::string& host);

// The lock for a page at `address`: `tls` when the engine has the
// certificate its main resource came with, `certificate_errors` its
// failed checks (the engine's flags; non-zero means the user accepted it),
// `insecure_content` when the page showed something fetched over http, and
// `own_page` for the browser's pages.
ConnectionSecurity::Lock lock_for(const std::string& address, bool tls, unsigned certificate_errors,
                                  bool insecure_content, bool own_page);

// The lock's words, as the box, the popover and a page's own window say
// them; empty for Lock::none.
std::string lock_words(ConnectionSecurity::Lock lock);
// The lock's picture in the image list's double-size folder.
const char* lock_picture(ConnectionSecurity::Lock lock);

#pragma once

#include <map>
#include <string>
#include <vector>

namespace site {

// Which hosts an address goes to over https first: every public host (see
// is_public_host), until the user has chosen this run to open the host over
// plain http after its https failed. The site here is one host name as the
// network sees it (lower case, an IDN in its ASCII form), with no port,
// since only default ports are tried: whether https answers is the business
// of the server behind that very name, and "www.example.ru" and
// "example.ru" may well differ, which a registrable domain would lump
// together. Kept for the run only, like everything else the browser learns.
class HttpsFirst {
public:
  bool tries_https(const std::string& host) const;
  // The user chose http for `host` where its https port had no https at all
  // (refused, closed, no TLS, sent back to http).
  void remember_no_https(const std::string& host);
  // The user chose http for `host` where its https may be there but failed
  // otherwise (no answer, a certificate the connection could not use).
  void remember_http_chosen(const std::string& host);
  // Whether the user chose http for `host` for want of any https there.
  bool known_without_https(const std::string& host) const;
  // The hosts the user chose http for, in ASCII.
  std::vector<std::string> over_http() const;

private:
  std::map<std::string, bool> over_http_;  // host: whether its https was missing
};

// Whether `host` is a name on the public internet, the kind of host an
// address goes to over https first: a name under a real top-level domain
// (by the public suffix list), not an IP address, localhost, a single
// label, nor a name under a top-level domain that is not unique on the
// internet (see is_local_name).
bool is_public_host(const std::string& host);

// Whether `ascii_host` (lower case, in ASCII, no dot at the end) is under a
// top-level name that is not unique on the internet (RFC 6761, 6762, the
// names home routers hand out, ICANN's ".internal"), or is localhost: such
// hosts are on the user's own network, which has no certificates for them.
bool is_local_name(const std::string& ascii_host);

}  // namespace site

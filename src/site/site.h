#pragma once

#include <string>

// What a "site" is, in each of the senses the rules kept per site use. Each
// rule says which one it is keyed by, and why.
namespace site {

// The bare host: "example.org" for http://example.org:8080/a; empty when the
// address has none (about:blank, data:) or does not parse.
std::string host_of(const std::string& uri);

// How the browser names the site of `uri` to the user: its host, or the
// whole address when it has none (mailto:, data:).
std::string host_or_address(const std::string& uri);

// Scheme, host and port: "https://example.org:8443". The web's own line of
// trust, the one the engine keeps storage and permissions by. An address that
// does not parse stands for itself.
std::string origin_of(const std::string& uri);

// The part of the host its owner registered, by the public suffix list:
// "example.co.uk" for https://www.shop.example.co.uk/. One owner's whole
// site, subdomains included. An IP address, or a host that is itself a
// public suffix (localhost, github.io), stands for itself; empty when the
// address has no host.
std::string registrable_domain_of(const std::string& uri);

// Whether `name` (lower case, in ASCII) is a suffix of the public suffix
// list in its own right, as "ru" or "co.uk" are; rules with a wildcard do
// not count.
bool is_public_suffix(const std::string& name);

// The senses above, for rules that choose one.
enum class Notion { host, origin, registrable_domain };
std::string key_of(Notion notion, const std::string& uri);

}  // namespace site

#pragma once

// address/: addresses in plain C++: typed text read, addresses shown, the user part, the history.

#include <optional>
#include <string>

// What typed text asks to load.
struct TypedAddress {
  std::string address;
  // For a public host typed without a scheme, which goes out over https
  // first: the same address over http, for when https cannot connect.
  // Empty otherwise.
  std::string fallback;
};

// How typed text becomes an address to load, the way the big browsers'
// address bars read it: text with a scheme the browser can open as it
// stands; a host name with a real top-level domain (by the public suffix
// list) over https first, ":80" left out; IP addresses, localhost, names that
// are not unique on the internet, and hosts with a port of their own over
// http; an absolute, "~/" or "~user/" local path as a file address;
// everything else (words, numbers, names under ".invalid",
// dotted words without a real top-level domain, "word:rest" of no scheme)
// as a Yandex search for it, as is the text after a leading "?". Empty text
// and "javascript:" addresses load nothing. Spaces around the text, Unicode
// ones included, do not count.
std::optional<TypedAddress> interpret_address(const std::string& text);

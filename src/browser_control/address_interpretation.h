#pragma once

#include <optional>
#include <string>

// How typed text becomes an address to load, the way a browser's address bar
// reads it: text with a scheme as it stands, "host/path" and "host:port/path"
// over http, an absolute local path as a file address, words that cannot be
// an address as a Yandex search for them; empty text and "javascript:"
// addresses not at all. Spaces around the text do not count.
std::optional<std::string> interpret_address(const std::string& text);

#include "browser_control/address_interpretation.h"

#include <glibmm/convert.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

// Schemes that stay schemes even where what follows looks like a port
// ("tel:5551234", "news:123").
constexpr std::array<std::string_view, 16> known_schemes = {
  "about", "blob", "data", "file", "ftp", "http", "https", "irc", "mailto",
  "news", "sms", "talvira", "tel", "urn", "view-source", "ws",
};

bool is_scheme_char(char c)
{
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

std::string lower(std::string_view s)
{
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The length of a leading "scheme:" (without the colon), or 0.
size_t scheme_length(const std::string& text)
{
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
    return 0;
  size_t i = 1;
  while (i < text.size() && is_scheme_char(text[i]))
    ++i;
  return i < text.size() && text[i] == ':' ? i : 0;
}

// "localhost:8080", "ya.ru:8080/path": digits after the colon up to the end
// of the authority mean a port, not a scheme.
bool colon_starts_port(const std::string& text, size_t colon)
{
  size_t i = colon + 1;
  const size_t digits_start = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
    ++i;
  if (i == digits_start)
    return false;
  return i == text.size() || text[i] == '/' || text[i] == '?' || text[i] == '#';
}

}  // namespace

std::optional<std::string> interpret_address(const std::string& text)
{
  if (text.empty())
    return std::nullopt;

  if (text[0] == '/') {
    try {
      return Glib::filename_to_uri(text);
    } catch (const Glib::Error&) {
      return std::nullopt;
    }
  }

  if (const size_t n = scheme_length(text)) {
    // Script typed into the address box is not run, as in other browsers:
    // pasted "javascript:" text is a classic way to trick a user into running
    // someone else's code in the page they trust.
    if (lower(std::string_view(text).substr(0, n)) == "javascript")
      return std::nullopt;
    const bool known = std::find(known_schemes.begin(), known_schemes.end(),
                                 lower(std::string_view(text).substr(0, n))) != known_schemes.end();
    if (known || !colon_starts_port(text, n))
      return text;
  }
  return "http://" + text;
}

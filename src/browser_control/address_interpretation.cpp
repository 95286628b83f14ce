#include "browser_control/address_interpretation.h"

#include <glibmm/convert.h>
#include <glibmm/uriutils.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

constexpr std::string_view search_prefix = "https://yandex.ru/search/?text=";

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

bool is_space(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view s)
{
  while (!s.empty() && is_space(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && is_space(s.back()))
    s.remove_suffix(1);
  return s;
}

// Words, not an address: text with a space, or one word without a dot, a
// colon or a slash ("погода", "wikipedia") other than "localhost". A typed
// scheme or an absolute path stays an address, spaces and all.
bool is_search(std::string_view text)
{
  if (text[0] == '/')
    return false;
  const bool spaced = std::any_of(text.begin(), text.end(), is_space);
  if (const size_t n = scheme_length(std::string(text))) {
    // "note: buy milk" is words; "http://a b" is a mistyped address.
    const std::string scheme = lower(text.substr(0, n));
    if (!spaced || scheme == "javascript" ||
        std::find(known_schemes.begin(), known_schemes.end(), scheme) != known_schemes.end())
      return false;
  }
  if (spaced)
    return true;
  return text.find_first_of(".:/") == std::string_view::npos && lower(text) != "localhost";
}

std::string search_address(std::string_view words)
{
  return std::string(search_prefix) + Glib::uri_escape_string(std::string(words), {}, false);
}

}  // namespace

std::optional<std::string> interpret_address(const std::string& typed)
{
  const std::string text(trimmed(typed));
  if (text.empty())
    return std::nullopt;
  if (is_search(text))
    return search_address(text);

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

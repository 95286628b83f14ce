#include "address/address_interpretation.h"

#include "site/https_first.h"
#include "site/site.h"
#include "base/owned.h"

#include <gio/gio.h>
#include <glib.h>
#include <glibmm/convert.h>
#include <glibmm/uriutils.h>

#include <pwd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

constexpr std::string_view search_prefix = "https://yandex.ru/search/?text=";

// Schemes that stay addresses whatever follows ("tel:5551234", "news:123"):
// the engine's own, and the common ones the desktop opens, which without a
// program for them get a page saying so rather than a search.
constexpr std::array<std::string_view, 17> known_schemes = {
  "about", "blob", "data", "file", "ftp", "http", "https", "irc", "mailto",
  "news", "sms", "talvira", "tel", "urn", "view-source", "ws", "wss",
};

// Never resolves anywhere (RFC 6761): such text is searched for.
constexpr std::string_view never_resolves = "invalid";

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

bool ends_with(std::string_view s, std::string_view end)
{
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool is_space(gunichar c)
{
  return g_unichar_isspace(c) || c == '\v';
}

// Spaces of every kind around `s` taken off: a non-breaking space pasted
// with an address from a document is no part of it.
std::string_view trimmed(std::string_view s)
{
  while (!s.empty()) {
    const gunichar c = g_utf8_get_char_validated(s.data(), static_cast<gssize>(s.size()));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_space(c))
      break;
    s.remove_prefix(g_utf8_next_char(s.data()) - s.data());
  }
  while (!s.empty()) {
    const char* last = g_utf8_find_prev_char(s.data(), s.data() + s.size());
    if (!last)
      break;
    const gunichar c = g_utf8_get_char_validated(last, s.data() + s.size() - last);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_space(c))
      break;
    s.remove_suffix(s.data() + s.size() - last);
  }
  return s;
}

bool has_space(std::string_view s)
{
  for (const char* p = s.data(); p < s.data() + s.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char_validated(p, s.data() + s.size() - p);
    if (c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2) && is_space(c))
      return true;
  }
  return false;
}

// The length of a leading "scheme:" (without the colon), or 0.
size_t scheme_length(std::string_view text)
{
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
    return 0;
  size_t i = 1;
  while (i < text.size() && is_scheme_char(text[i]))
    ++i;
  return i < text.size() && text[i] == ':' ? i : 0;
}

bool is_port(std::string_view s)
{
  if (s.empty() || s.size() > 5 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::stoi(std::string(s)) <= 65535;
}

// A scheme the browser can open: the engine's, or one a program of the
// desktop is registered for.
bool opens(const std::string& scheme)
{
  if (std::find(known_schemes.begin(), known_schemes.end(), scheme) != known_schemes.end())
    return true;
  const owned::Object<GAppInfo> handler(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  return handler != nullptr;
}

// Schemeless text read as "[user[:password]@]host[:port][/path][?query][#fragment]".
struct Parts {
  std::string_view userinfo, host, port, rest;
  bool has_userinfo = false;
  bool has_port = false;
};

std::optional<Parts> split_authority(std::string_view text)
{
  Parts parts;
  const size_t end = std::min(text.find_first_of("/?#"), text.size());
  std::string_view authority = text.substr(0, end);
  parts.rest = text.substr(end);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    parts.userinfo = authority.substr(0, at);
    parts.has_userinfo = true;
    authority.remove_prefix(at + 1);
  }
  size_t colon = authority.find(':');
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || (close + 1 < authority.size() && authority[close + 1] != ':'))
      return std::nullopt;
    colon = close + 1 < authority.size() ? close + 1 : std::string_view::npos;
  }
  parts.host = authority.substr(0, colon);
  if (colon != std::string_view::npos) {
    parts.port = authority.substr(colon + 1);
    parts.has_port = true;
  }
  return parts;
}

enum class Host {
  none,          // no host name can look like this
  number,        // "3.14", "1.2.3": what a URL parser takes for an IPv4 address in short
  local,         // an IP address, localhost, a name not unique on the internet
  single_label,  // "intranet"
  unknown_top,   // "node.js", "readme.txt": no real top-level domain
  public_name,   // a name under a real top-level domain
};

// A URL parser reads a host whose last label is a number as an IPv4
// address, "32.7" as 32.0.0.7.
bool is_number(std::string_view label)
{
  if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X'))
    return std::all_of(label.begin() + 2, label.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Four decimal numbers 0..255 without leading zeros: an IPv4 address as
// people write one.
bool is_dotted_quad(std::string_view host)
{
  int parts = 0;
  while (true) {
    const size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (part.empty() || part.size() > 3 || !is_number(part) || (part.size() > 1 && part[0] == '0') ||
        std::stoi(std::string(part)) > 255)
      return false;
    ++parts;
    if (dot == std::string_view::npos)
      break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

bool is_label(std::string_view label)
{
  return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
         std::all_of(label.begin(), label.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
         });
}

Host kind_of(std::string_view host)
{
  if (host.empty())
    return Host::none;
  if (host[0] == '[') {
    const std::string inner(host.substr(1, host.size() - 2));
    return inner.find(':') != std::string::npos && g_hostname_is_ip_address(inner.c_str()) ? Host::local : Host::none;
  }
  std::string name(host);
  // One dot at the end names the root, as in "ya.ru.".
  if (name.back() == '.')
    name.pop_back();
  const owned::String converted(name.empty() ? nullptr : g_hostname_to_ascii(name.c_str()));
  if (!converted)
    return Host::none;
  const std::string ascii = converted.get();
  std::string_view label;  // in the end, the last one
  for (size_t start = 0;;) {
    const size_t dot = ascii.find('.', start);
    label = std::string_view(ascii).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!is_label(label))
      return Host::none;
    if (dot == std::string::npos)
      break;
    start = dot + 1;
  }
  if (is_number(label))
    return is_dotted_quad(ascii) ? Host::local : Host::number;
  if (ascii == "localhost" || ends_with(ascii, ".localhost"))
    return Host::local;
  if (ascii.find('.') == std::string::npos)
    return Host::single_label;
  if (label == never_resolves)
    return Host::none;
  if (site::is_local_name(ascii))
    return Host::local;
  const std::string top(label);
  if (site::is_public_suffix(top))
    return Host::public_name;
  return Host::unknown_top;
}

TypedAddress search_for(std::string_view words)
{
  return TypedAddress{std::string(search_prefix) + Glib::uri_escape_string(std::string(words), {}, false), {}};
}

std::optional<TypedAddress> file_address(const std::string& path)
{
  try {
    return TypedAddress{Glib::filename_to_uri(path), {}};
  } catch (const Glib::Error&) {
    return std::nullopt;
  }
}

std::string spaces_escaped(std::string_view text)
{
  std::string out;
  for (char c : text)
    out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

// "~anna/notes.html": a file in the home folder of the user named, as the
// shell reads it; under /home where the system knows no such user.
std::optional<std::string> users_home(std::string_view text)
{
  if (text.size() < 2 || text[0] != '~')
    return std::nullopt;
  const size_t slash = std::min(text.find('/'), text.size());
  const std::string name(text.substr(1, slash - 1));
  if (name.empty() || name[0] == '-' || !std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
      }))
    return std::nullopt;
  const struct passwd* user = getpwnam(name.c_str());
  const std::string home = user && user->pw_dir && *user->pw_dir ? user->pw_dir : "/home/" + name;
  return home + std::string(text.substr(slash));
}

// Text without a scheme: a host (perhaps with a login, a port, a path) or
// words to search for.
TypedAddress read_schemeless(std::string_view text)
{
  const auto parts = split_authority(text);
  if (!parts || has_space(text.substr(0, text.size() - parts->rest.size())))
    return search_for(text);
  const Host host = kind_of(parts->host);
  if (host == Host::none || host == Host::number || (parts->has_port && !is_port(parts->port)))
    return search_for(text);
  // "anna@mail.ru" is an e-mail address; "anna:secret@host" a login.
  if (parts->has_userinfo && parts->userinfo.find(':') == std::string_view::npos && !parts->has_port &&
      parts->rest.empty())
    return search_for(text);
  // "intranet/", "intranet:8080", "some.domain/page": a port or a path
  // shows that an address is meant; "intranet/a b" is a page on the user's
  // own network, "node.js/some page" words.
  if (host == Host::single_label || host == Host::unknown_top) {
    if (!parts->has_port && parts->rest.empty() && !parts->has_userinfo)
      return search_for(text);
    if (host == Host::unknown_top && has_space(parts->rest))
      return search_for(text);
  }
  const std::string address = spaces_escaped(text);
  // A public host's ":80" is http's own port, no port of its own: such an
  // address goes over https first as well, the port left out.
  if (host == Host::public_name && parts->has_port && parts->port == "80") {
    const size_t colon = parts->host.size() + (parts->has_userinfo ? parts->userinfo.size() + 1 : 0);
    const std::string bare = spaces_escaped(std::string(text.substr(0, colon)) + std::string(parts->rest));
    return {"https://" + bare, "http://" + bare};
  }
  if (host != Host::public_name || (parts->has_port && parts->port != "443"))
    return {"http://" + address, {}};
  if (parts->has_port)
    return {"https://" + address, {}};
  return {"https://" + address, "http://" + address};
}

}  // namespace

std::optional<TypedAddress> interpret_address(const std::string& typed)
{
  const std::string_view text = trimmed(typed);
  if (text.empty())
    return std::nullopt;
  // "?3.14": search for what follows, whatever it looks like.
  if (text[0] == '?') {
    const std::string_view words = trimmed(text.substr(1));
    if (words.empty())
      return std::nullopt;
    return search_for(words);
  }
  if (text[0] == '/')
    return file_address(std::string(text));
  if (text == "~" || text.substr(0, 2) == "~/")
    return file_address(g_get_home_dir() + std::string(text.substr(1)));
  if (const auto home = users_home(text))
    return file_address(*home);

  if (const size_t n = scheme_length(text)) {
    const std::string scheme = lower(text.substr(0, n));
    // Script typed into the address box is not run, as in other browsers:
    // pasted "javascript:" text is a classic way to trick a user into
    // running someone else's code in the page they trust.
    if (scheme == "javascript")
      return std::nullopt;
    if (std::find(known_schemes.begin(), known_schemes.end(), scheme) != known_schemes.end())
      return TypedAddress{std::string(text), {}};
    // "localhost:8080", "ya.ru:8080/path", "anna:secret@host": a port or
    // a login, not a scheme.
    const std::string_view after = text.substr(n + 1);
    const std::string_view port = after.substr(0, after.find_first_of("/?#"));
    const bool login = text.substr(0, text.find_first_of("/?#")).find('@') != std::string_view::npos;
    if (!is_port(port) && !login) {
      // "site:habr.com", "std::vector", "note: buy milk": words, unless a
      // program of the desktop opens such addresses ("magnet:?xt=...").
      if (has_space(text) || !opens(scheme))
        return search_for(text);
      return TypedAddress{std::string(text), {}};
    }
  }
  return read_schemeless(text);
}

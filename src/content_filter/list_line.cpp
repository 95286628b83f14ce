#include "content_filter/list_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace content_filter {
namespace {

std::string trimmed(const std::string& text)
{
  size_t from = 0, to = text.size();
  while (from < to && std::isspace(static_cast<unsigned char>(text[from])))
    ++from;
  while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1])))
    --to;
  return text.substr(from, to - from);
}

std::string lower(std::string text)
{
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool ascii(const std::string& text)
{
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<std::string> split(const std::string& text, char by)
{
  std::vector<std::string> parts;
  size_t at = 0;
  while (true) {
    const size_t next = text.find(by, at);
    parts.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos)
      return parts;
    at = next + 1;
  }
}

Line left_out(LeftOut why)
{
  Line line;
  line.kind = Line::Kind::left_out;
  line.why = why;
  return line;
}

// A domain a rule names, as the engine wants it: lower-case ASCII. Entities
// ("example.*") and non-ASCII names have no such form here.
enum class Domain { ok, entity, non_ascii, malformed };
Domain check_domain(const std::string& domain)
{
  if (domain.empty())
    return Domain::malformed;
  if (!ascii(domain))
    return Domain::non_ascii;
  if (domain.back() == '*' || domain.find('/') != std::string::npos)
    return Domain::entity;
  for (char c : domain)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
      return Domain::malformed;
  return Domain::ok;
}

// Splits `list` ("a.com|~b.com", or with commas for hiding rules) into the
// domains a rule is for and those it is not for; false when one of them
// cannot be said to the engine.
bool read_domains(const std::string& list, char by, std::vector<std::string>& in, std::vector<std::string>& out,
                  LeftOut& why)
{
  bool named_in = false;
  for (std::string domain : split(list, by)) {
    domain = lower(trimmed(domain));
    const bool negated = !domain.empty() && domain[0] == '~';
    if (negated)
      domain.erase(0, 1);
    named_in = named_in || !negated;
    switch (check_domain(domain)) {
    case Domain::ok:
      (negated ? out : in).push_back(domain);
      break;
    case Domain::entity:
      // "example.*" is every top-level domain: the rule keeps its other
      // domains, unless the entity is one it must not apply to.
      if (!negated)
        break;
      why = LeftOut::other;
      return false;
    case Domain::non_ascii:
      why = LeftOut::non_ascii;
      return false;
    default:
      why = LeftOut::other;
      return false;
    }
  }
  // Only entities named: the rule is for no domain it can name.
  if (named_in && in.empty()) {
    why = LeftOut::other;
    return false;
  }
  return true;
}

struct TypeName {
  const char* name;
  unsigned type;
};

constexpr TypeName type_names[] = {
  {"script", script},
  {"image", image},
  {"stylesheet", stylesheet},
  {"css", stylesheet},
  {"subdocument", subdocument},
  {"frame", subdocument},
  {"xmlhttprequest", xhr},
  {"xhr", xhr},
  {"font", font},
  {"media", media},
  {"websocket", websocket},
  {"ping", ping},
  {"beacon", ping},
  {"other", other_type},
  {"object", object},
  {"object-subrequest", object},
  {"popup", popup},
  {"document", document},
  {"doc", document},
  {"all", all_types},
};

unsigned type_named(const std::string& name)
{
  for (const TypeName& t : type_names)
    if (name == t.name)
      return t.type;
  return 0;
}

// Options whose rules change what a page gets in ways the engine's rules
// cannot: left out whole, since the rule without them would do something
// else.
constexpr const char* unsupported_options[] = {
  "csp", "removeparam", "queryprune", "redirect", "redirect-rule", "rewrite", "replace", "header",
  "permissions", "urltransform", "uritransform", "denyallow", "to", "method", "ipaddress", "strict1p",
  "strict3p", "strict-first-party", "strict-third-party", "sitekey", "webrtc", "cname", "inline-script",
  "inline-font", "empty", "mp4", "genericblock", "content", "jsinject", "urlblock", "popunder", "cookie", "stealth", "network", "app",
  "extension", "jsonprune", "hls", "referrerpolicy", "responseheader", "xmlprune",
};

bool unsupported(const std::string& name)
{
  for (const char* option : unsupported_options)
    if (name == option)
      return true;
  return false;
}

// Extended pseudo-classes of the ad blockers (Adblock Plus, uBlock Origin,
// AdGuard) that no browser's CSS knows; a selector with one is no CSS.
constexpr const char* extended_pseudo[] = {
  ":-abp-", ":has-text(", ":xpath(", ":upward(", ":matches-css", ":matches-path(", ":matches-attr(",
  ":matches-media(", ":matches-prop(", ":min-text-length(", ":watch-attr(", ":others(", ":if(",
  ":if-not(", ":nth-ancestor(", ":contains(", ":shadow(", ":spath(", ":-ext-", ":matches-property(",
};
constexpr const char* style_pseudo[] = {":style(", ":remove(", ":remove-attr(", ":remove-class("};

// The selector's text outside quotes and attribute brackets, where a
// pseudo-class could be.
std::string outside_attributes(const std::string& selector)
{
  std::string out;
  int depth = 0;
  char quote = 0;
  for (char c : selector) {
    if (quote) {
      if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '"' || c == '\'')
      quote = c;
    else if (c == '[')
      ++depth;
    else if (c == ']')
      depth = std::max(0, depth - 1);
    else if (!depth)
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

Line read_hiding(const std::string& domains, const std::string& separator, const std::string& body)
{
  if (separator == "#?#" || separator == "#@?#")
    return left_out(LeftOut::extended_selector);
  if (separator == "#$#" || separator == "#@$#" || separator == "#%#" || separator == "#@%#" ||
      separator == "#$?#" || separator == "#@$?#")
    return left_out(LeftOut::scriptlet);
  const std::string selector = trimmed(body);
  if (selector.empty())
    return left_out(LeftOut::other);
  if (selector.rfind("+js(", 0) == 0)
    return left_out(LeftOut::scriptlet);
  if (selector[0] == '^')
    return left_out(LeftOut::html_filter);
  const std::string bare = outside_attributes(selector);
  for (const char* pseudo : style_pseudo)
    if (bare.find(pseudo) != std::string::npos)
      return left_out(LeftOut::scriptlet);
  for (const char* pseudo : extended_pseudo)
    if (bare.find(pseudo) != std::string::npos)
      return left_out(LeftOut::extended_selector);
  Line line;
  line.kind = Line::Kind::hiding;
  line.hiding.exception = separator == "#@#";
  line.hiding.selector = selector;
  LeftOut why = LeftOut::other;
  if (!domains.empty() &&
      !read_domains(domains, ',', line.hiding.if_domains, line.hiding.unless_domains, why))
    return left_out(why);
  return line;
}

// Where a hiding rule's separator starts, if the line is one: the part
// before it must be a list of domains, not an address pattern that happens
// to hold a '#'.
size_t hiding_separator(const std::string& text, std::string& separator)
{
  static const char* const separators[] = {"#@$?#", "#$?#", "#@?#", "#@$#", "#@%#", "#@#", "#?#", "#$#", "#%#", "##"};
  for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + 1)) {
    for (const char* s : separators) {
      if (text.compare(at, std::strlen(s), s) != 0)
        continue;
      const std::string domains = text.substr(0, at);
      if (domains.find_first_of("/|^$@=?&") != std::string::npos)
        return std::string::npos;
      separator = s;
      return at;
    }
  }
  return std::string::npos;
}

// Where the options begin: after the last '$' that is not part of the
// pattern (a regular expression may hold one of its own).
size_t options_start(const std::string& text)
{
  const size_t at = text.rfind('$');
  if (at == std::string::npos)
    return std::string::npos;
  if (text[0] == '/' && text.size() > 1) {
    const size_t close = text.rfind('/');
    if (close > at)
      return std::string::npos;
  }
  return at;
}

Line read_network(std::string text)
{
  Line line;
  line.kind = Line::Kind::network;
  NetworkRule& rule = line.network;
  if (text.rfind("@@", 0) == 0) {
    rule.exception = true;
    text.erase(0, 2);
  }
  std::string options;
  if (const size_t at = options_start(text); at != std::string::npos) {
    options = text.substr(at + 1);
    text.erase(at);
  }
  if (text.size() > 1 && text.front() == '/' && text.back() == '/') {
    // A regular expression of nothing but letters is that text anywhere.
    text = text.substr(1, text.size() - 2);
    if (text.find_first_of("\\^$.*+?()[]{}|") != std::string::npos)
      return left_out(LeftOut::regex);
  }
  if (!ascii(text))
    return left_out(LeftOut::non_ascii);

  unsigned named = 0, excluded = 0;
  for (std::string option : split(options, ',')) {
    option = trimmed(option);
    if (option.empty())
      continue;
    const bool negated = option[0] == '~';
    const std::string body = negated ? option.substr(1) : option;
    const size_t equals = body.find('=');
    const std::string name = lower(body.substr(0, equals));
    const std::string value = equals == std::string::npos ? "" : body.substr(equals + 1);
    if (unsupported(name))
      return left_out(LeftOut::unsupported_option);
    if (name == "third-party" || name == "3p") {
      rule.party = negated ? Party::first : Party::third;
    } else if (name == "first-party" || name == "1p") {
      rule.party = negated ? Party::third : Party::first;
    } else if (name == "domain" || name == "from") {
      LeftOut why = LeftOut::other;
      if (negated || !read_domains(value, '|', rule.if_domains, rule.unless_domains, why))
        return left_out(why);
    } else if (name == "match-case") {
      rule.match_case = !negated;
    } else if (name == "elemhide" || name == "ehide" || name == "generichide" || name == "ghide" ||
               name == "specifichide" || name == "shide") {
      // Only the engine's whole-page exception comes near: all hiding off.
      if (!rule.exception || negated)
        return left_out(LeftOut::unsupported_option);
      rule.lifts_hiding = true;
    } else if (name == "important") {
      rule.important = true;
    } else if (name == "badfilter") {
      rule.badfilter = true;
    } else if (name == "reason" || name == "_" || std::all_of(name.begin(), name.end(), [](char c) { return c == '_'; })) {
      // Notes for the reader, and the no-op placeholder.
    } else if (const unsigned type = type_named(name)) {
      (negated ? excluded : named) |= type;
    } else {
      return left_out(LeftOut::unsupported_option);
    }
  }
  rule.types = (named ? named : default_types) & ~excluded;

  if (text.rfind("||", 0) == 0) {
    rule.domain_anchor = true;
    text.erase(0, 2);
  } else if (text.rfind("|", 0) == 0) {
    rule.start_anchor = true;
    text.erase(0, 1);
  }
  if (!text.empty() && text.back() == '|') {
    rule.end_anchor = true;
    text.pop_back();
  }
  rule.pattern = text;
  // A hosts-style line: a bare host name is that host and its subdomains.
  if (!rule.domain_anchor && !rule.start_anchor && !rule.end_anchor && options.empty() &&
      !rule.exception && check_domain(lower(text)) == Domain::ok && text.find('.') != std::string::npos &&
      text.front() != '.' && text.back() != '.' && text.front() != '-' && text.back() != '-') {
    rule.domain_anchor = true;
    rule.pattern = lower(text) + "^";
  }
  return line;
}

}  // namespace

bool NetworkRule::pure_host() const
{
  if (!domain_anchor || end_anchor)
    return false;
  std::string host = pattern;
  if (!host.empty() && host.back() == '^')
    host.pop_back();
  return !host.empty() && check_domain(lower(host)) == Domain::ok && host.find('.') != std::string::npos;
}

bool NetworkRule::about_pages() const
{
  if (party != Party::any || !if_domains.empty() || !unless_domains.empty() || badfilter)
    return false;
  return (types & document) || (types == default_types && (pure_host() || exception));
}

Line read_line(const std::string& raw)
{
  const std::string text = trimmed(raw);
  if (text.empty() || text[0] == '!' || text[0] == '[')
    return {};
  // Rules that rewrite the page's source before it is read.
  if (text.find("$$") != std::string::npos || text.find("$@$") != std::string::npos)
    return left_out(LeftOut::html_filter);
  std::string separator;
  if (const size_t at = hiding_separator(text, separator); at != std::string::npos)
    return read_hiding(text.substr(0, at), separator, text.substr(at + separator.size()));
  // Hosts files comment with '#'.
  if (text[0] == '#')
    return {};
  return read_network(text);
}

}  // namespace content_filter

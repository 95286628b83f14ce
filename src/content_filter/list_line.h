#pragma once

#include <string>
#include <vector>

// One line of a filter list in the Adblock Plus syntax that EasyList and
// uBlock Origin's lists are written in, taken apart. Plain C++: the
// converter and the bad-site check both read lines through it.
namespace content_filter {

// Why a line was left out: what the engine's content rules cannot express.
enum class LeftOut {
  none,
  extended_selector,   // #?#, :has-text(), :xpath() and the like
  scriptlet,           // ##+js(), #$#, #%#, :style(), :remove()
  html_filter,         // ##^ and $$: rewriting the page's source
  regex,               // /…/ address patterns
  unsupported_option,  // $csp, $removeparam, $redirect, $elemhide, …
  non_ascii,           // the engine's patterns and domains are ASCII only
  whole_page,          // blocks of a page itself: the browser warns of
                       // the dangerous-site lists' pages on its own
  other,               // malformed, or a mix the engine has no way to say
};

// The kinds of request a network rule names; none named means the
// default set (every kind but the page itself and a pop-up).
enum Type : unsigned {
  script = 1 << 0,
  image = 1 << 1,
  stylesheet = 1 << 2,
  subdocument = 1 << 3,
  xhr = 1 << 4,
  font = 1 << 5,
  media = 1 << 6,
  websocket = 1 << 7,
  ping = 1 << 8,
  other_type = 1 << 9,
  popup = 1 << 10,
  document = 1 << 11,
  // Plug-in content: nothing the engine loads any more.
  object = 1 << 12,
};
constexpr unsigned default_types =
    script | image | stylesheet | subdocument | xhr | font | media | websocket | ping | other_type | object;
constexpr unsigned all_types = default_types | popup | document;

enum class Party { any, first, third };

// A rule about requests: block them, or (an exception) let them through.
struct NetworkRule {
  bool exception = false;  // @@
  // The address pattern with its anchors: `||` for a domain, `|` for the
  // start or end of the address, `^` for a separator, `*` for anything.
  std::string pattern;
  bool domain_anchor = false;  // began with ||
  bool start_anchor = false;   // began with a single |
  bool end_anchor = false;     // ended with |
  unsigned types = default_types;
  Party party = Party::any;
  // Where the rule applies (the page's domain and its subdomains) or not.
  std::vector<std::string> if_domains, unless_domains;
  // An exception that lifts the hiding of elements on the pages it
  // matches, and nothing else.
  bool lifts_hiding = false;
  bool match_case = false;
  bool important = false;
  bool badfilter = false;
  // For the host names of a hosts-style list: a bare "example.com" line
  // stands for ||example.com^.
  bool pure_host() const;
  // Whether the rule is about a page itself, as the lists of dangerous
  // sites mean it: one for the page's own type, or a bare host name (the
  // whole site), and nothing that cannot be told before the page is asked
  // for (the page's own domain, the party).
  bool about_pages() const;
};

// A rule about a page's elements: hide what the selector picks, on the
// domains named (all when none), or (an exception) not.
struct HidingRule {
  bool exception = false;  // #@#
  std::string selector;
  std::vector<std::string> if_domains, unless_domains;
};

struct Line {
  enum class Kind { nothing, network, hiding, left_out } kind = Kind::nothing;
  LeftOut why = LeftOut::none;
  NetworkRule network;
  HidingRule hiding;
};

// Reads one line; comments, headers and blank lines are nothing.
Line read_line(const std::string& text);

}  // namespace content_filter

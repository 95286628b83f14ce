#include "content_filter/converter.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

namespace content_filter {
namespace {

// What the lists call a separator: anything but a letter, a digit or one of
// "_-.%". The engine has no "or the end", so a separator at the end of a
// pattern is said twice.
constexpr const char* separator_class = "[^a-zA-Z0-9_.%-]";
// Any scheme, then the host or one of its subdomains.
constexpr const char* domain_start = "^[^:/]+://([^/:]*\\.)?";

std::string json_string(const std::string& text)
{
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\t': out += "\\t"; break;
    default:
      if (c < 0x20) {
        static const char hex[] = "0123456789abcdef";
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out + "\"";
}

std::string json_list(const std::vector<std::string>& items)
{
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i)
      out += ',';
    out += json_string(items[i]);
  }
  return out + "]";
}

// The engine takes "*example.com" for the domain and its subdomains, as the
// lists mean it.
std::vector<std::string> with_subdomains(const std::vector<std::string>& domains)
{
  std::vector<std::string> out;
  for (const std::string& d : domains)
    out.push_back("*" + d);
  return out;
}

bool host_like(const std::string& text)
{
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
  });
}

struct ResourceName {
  unsigned type;
  const char* name;
};

// The engine's names; the page itself ("top-document") is left to the
// browser, which warns of dangerous sites on its own.
constexpr ResourceName resource_names[] = {
  {script, "script"},     {image, "image"},         {stylesheet, "style-sheet"},
  {subdocument, "child-document"}, {xhr, "fetch"},  {font, "font"},
  {media, "media"},       {websocket, "websocket"}, {ping, "ping"},
  {other_type, "other"},  {popup, "popup"},
};

std::vector<std::string> resource_types_of(unsigned types)
{
  std::vector<std::string> out;
  for (const ResourceName& r : resource_names)
    if (types & r.type)
      out.push_back(r.name);
  return out;
}

struct Trigger {
  std::string url_filter;
  bool case_sensitive = false;
  std::vector<std::string> resource_types;
  Party party = Party::any;
  std::vector<std::string> if_domains, unless_domains, if_top_url;
};

std::string rule_json(const Trigger& t, const std::string& action)
{
  std::string out = "{\"trigger\":{\"url-filter\":" + json_string(t.url_filter);
  if (t.case_sensitive)
    out += ",\"url-filter-is-case-sensitive\":true";
  if (!t.resource_types.empty())
    out += ",\"resource-type\":" + json_list(t.resource_types);
  if (t.party != Party::any)
    out += std::string(",\"load-type\":[\"") + (t.party == Party::third ? "third-party" : "first-party") + "\"]";
  if (!t.if_domains.empty())
    out += ",\"if-domain\":" + json_list(with_subdomains(t.if_domains));
  if (!t.unless_domains.empty())
    out += ",\"unless-domain\":" + json_list(with_subdomains(t.unless_domains));
  if (!t.if_top_url.empty())
    out += ",\"if-top-url\":" + json_list(t.if_top_url);
  return out + "},\"action\":" + action + "}";
}

const std::string block_action = "{\"type\":\"block\"}";
const std::string ignore_action = "{\"type\":\"ignore-previous-rules\"}";

// A document in a frame of any depth; hiding rules need no more.
const std::vector<std::string> document_types = {"top-document", "child-document"};

// Addresses on the host or one of its subdomains, as `||host^` says it.
std::string host_filter(const std::string& host)
{
  NetworkRule rule;
  rule.pattern = host + "^";
  rule.domain_anchor = true;
  return url_filters_of(rule).front();
}

std::string joined(const std::vector<std::string>& items, const char* between)
{
  std::string out;
  for (const std::string& item : items)
    out += (out.empty() ? "" : between) + item;
  return out;
}

std::string hiding_action(const std::string& selector)
{
  return "{\"type\":\"css-display-none\",\"selector\":" + json_string(selector) + "}";
}

// The line as it would read without its "badfilter" option: the rule that
// option takes back.
std::string without_badfilter(const std::string& line)
{
  const size_t at = line.rfind('$');
  if (at == std::string::npos)
    return line;
  std::string kept;
  std::stringstream options(line.substr(at + 1));
  for (std::string option; std::getline(options, option, ',');)
    if (option != "badfilter")
      kept += (kept.empty() ? "" : ",") + option;
  return line.substr(0, at) + (kept.empty() ? "" : "$" + kept);
}

std::string trimmed(const std::string& text)
{
  const size_t from = text.find_first_not_of(" \t\r");
  if (from == std::string::npos)
    return "";
  return text.substr(from, text.find_last_not_of(" \t\r") - from + 1);
}

template <typename Each>
void for_each_line(const std::string& text, Each each)
{
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    each(trimmed(text.substr(at, end - at)));
    at = end + 1;
  }
}

// What is kept of a selector's hiding rules until every list has been read:
// an exception may come later, or from another list.
struct Hiding {
  std::vector<HidingRule> rules;
  std::set<std::string> excepted_domains;
  bool excepted_everywhere = false;
};

}  // namespace

size_t Report::left_out_total() const
{
  return std::accumulate(left_out.begin(), left_out.end(), size_t{0});
}

std::vector<std::string> url_filters_of(const NetworkRule& rule)
{
  std::string core = rule.pattern;
  const bool trailing_separator = !rule.end_anchor && !core.empty() && core.back() == '^';
  if (trailing_separator)
    core.pop_back();
  // A leading or trailing "anything" adds nothing to a pattern that is not
  // anchored there.
  while (!rule.domain_anchor && !rule.start_anchor && !core.empty() && core.front() == '*')
    core.erase(0, 1);
  while (!rule.end_anchor && !trailing_separator && !core.empty() && core.back() == '*')
    core.pop_back();

  std::string body;
  for (char c : core) {
    if (c == '*')
      body += ".*";
    else if (c == '^')
      body += separator_class;
    else if (std::string(".+?()[]{}|\\$").find(c) != std::string::npos)
      body += std::string("\\") + c;
    else
      body += c;
  }
  std::string start = rule.domain_anchor ? domain_start : rule.start_anchor ? "^" : "";
  const std::string end = rule.end_anchor ? "$" : "";
  if (!trailing_separator) {
    const std::string whole = start + body + end;
    return {whole.empty() || whole == "^" ? ".*" : whole};
  }
  // After a host the engine's addresses always go on with a port or a path.
  if (rule.domain_anchor && host_like(core))
    return {start + body + "[/:]"};
  return {start + body + separator_class, start + body + "$"};
}

void Converter::add_list(const std::string& text, Use use)
{
  lists_.push_back({text, use});
  converted_ = false;
}

void Converter::convert()
{
  blocks_.clear();
  exceptions_.clear();
  important_.clear();
  hiding_.clear();
  page_exceptions_.clear();
  hiding_exceptions_.clear();
  pages_.clear();
  page_lifts_.clear();
  report_ = {};
  auto leave_out = [this](LeftOut why) { ++report_.left_out[static_cast<size_t>(why)]; };

  std::set<std::string> taken_back;
  for (const List& list : lists_)
    for_each_line(list.text, [&](const std::string& line) {
      const Line read = read_line(line);
      if (read.kind == Line::Kind::network && read.network.badfilter)
        taken_back.insert(without_badfilter(line));
    });

  std::map<std::string, Hiding> hiding;
  std::vector<std::string> selector_order;
  for (const List& list : lists_) {
    for_each_line(list.text, [&](const std::string& line) {
      Line read = read_line(line);
      switch (read.kind) {
      case Line::Kind::nothing:
        return;
      case Line::Kind::left_out:
        leave_out(read.why);
        return;
      case Line::Kind::hiding: {
        HidingRule& rule = read.hiding;
        auto [it, fresh] = hiding.try_emplace(rule.selector);
        if (fresh)
          selector_order.push_back(rule.selector);
        if (!rule.exception) {
          it->second.rules.push_back(rule);
        } else if (rule.if_domains.empty()) {
          it->second.excepted_everywhere = true;
        } else {
          it->second.excepted_domains.insert(rule.if_domains.begin(), rule.if_domains.end());
        }
        return;
      }
      case Line::Kind::network:
        break;
      }
      NetworkRule& rule = read.network;
      if (rule.badfilter || taken_back.count(line))
        return;
      bool made = false;
      if (list.use == Use::dangerous && rule.about_pages()) {
        Trigger page;
        page.resource_types = {"top-document"};
        for (const std::string& filter : url_filters_of(rule)) {
          page.url_filter = filter;
          (rule.exception ? page_lifts_ : pages_).push_back(rule_json(page, rule.exception ? ignore_action : block_action));
        }
        made = true;
      }
      if (list.use == Use::dangerous && !rule.exception)
        rule.party = Party::third;
      // Their exceptions for a page lift its warning, not all blocking there.
      if (list.use == Use::dangerous)
        rule.types &= ~document;
      if (!rule.if_domains.empty() && !rule.unless_domains.empty()) {
        leave_out(LeftOut::other);
        return;
      }
      const std::vector<std::string> filters = url_filters_of(rule);
      Trigger trigger;
      trigger.case_sensitive = rule.match_case;
      trigger.party = rule.party;
      trigger.if_domains = rule.if_domains;
      trigger.unless_domains = rule.unless_domains;
      trigger.resource_types = resource_types_of(rule.types);
      if (rule.lifts_hiding) {
        if (!rule.if_domains.empty() || !rule.unless_domains.empty() || rule.party != Party::any) {
          leave_out(LeftOut::other);
          return;
        }
        Trigger page;
        page.url_filter = ".*";
        page.if_top_url = filters;
        hiding_exceptions_.push_back(rule_json(page, ignore_action));
        return;
      }
      if (rule.exception && (rule.types & document)) {
        // The page's own address: nothing on it is blocked.
        if (!rule.if_domains.empty() || !rule.unless_domains.empty() || rule.party != Party::any) {
          leave_out(LeftOut::other);
          return;
        }
        Trigger page;
        page.url_filter = ".*";
        page.if_top_url = filters;
        page_exceptions_.push_back(rule_json(page, ignore_action));
        made = true;
      }
      if (!trigger.resource_types.empty()) {
        auto& into = rule.exception ? exceptions_ : rule.important ? important_ : blocks_;
        for (const std::string& filter : filters) {
          trigger.url_filter = filter;
          into.push_back(rule_json(trigger, rule.exception ? ignore_action : block_action));
        }
        made = true;
      }
      // A block of the page alone, or of plug-ins, which no longer load.
      if (!made)
        leave_out(rule.types & document ? LeftOut::whole_page : LeftOut::other);
    });
  }

  // The engine weighs every rule that matches any address against each
  // request a page makes, the whole image and script alike. So only the
  // rules for every site stay so (those without exceptions become one style
  // sheet the engine shares); a site's own rules, and those with exceptions,
  // are weighed once for each document, the frame's own address naming the
  // site, as the lists mean.
  std::vector<std::string> site_order;
  std::map<std::string, std::vector<std::string>> site_selectors;
  for (const std::string& selector : selector_order) {
    const Hiding& h = hiding[selector];
    if (h.excepted_everywhere)
      continue;
    for (const HidingRule& rule : h.rules) {
      if (rule.if_domains.empty()) {
        Trigger trigger;
        trigger.url_filter = ".*";
        trigger.unless_domains = rule.unless_domains;
        for (const std::string& d : h.excepted_domains)
          if (std::find(trigger.unless_domains.begin(), trigger.unless_domains.end(), d) ==
              trigger.unless_domains.end())
            trigger.unless_domains.push_back(d);
        if (!trigger.unless_domains.empty())
          trigger.resource_types = document_types;
        hiding_.push_back(rule_json(trigger, hiding_action(selector)));
      } else if (!rule.unless_domains.empty()) {
        leave_out(LeftOut::other);
      } else {
        for (const std::string& d : rule.if_domains) {
          if (h.excepted_domains.count(d))
            continue;
          auto [it, fresh] = site_selectors.try_emplace(d);
          if (fresh)
            site_order.push_back(d);
          if (it->second.empty() || it->second.back() != selector)
            it->second.push_back(selector);
        }
      }
    }
  }
  for (const std::string& d : site_order) {
    Trigger trigger;
    trigger.url_filter = host_filter(d);
    trigger.resource_types = document_types;
    hiding_.push_back(rule_json(trigger, hiding_action(joined(site_selectors[d], ", "))));
  }
  report_.rules = blocks_.size() + exceptions_.size() + important_.size() + hiding_.size() + page_exceptions_.size() +
                  hiding_exceptions_.size() + pages_.size() + page_lifts_.size();
  converted_ = true;
}

std::vector<std::string> Converter::filters(size_t max_rules)
{
  if (!converted_)
    convert();
  std::vector<std::string> out;
  auto join = [](const std::vector<const std::vector<std::string>*>& parts, size_t from, size_t count) {
    std::string json = "[";
    auto add = [&](const std::string& rule) {
      if (json.size() > 1)
        json += ",\n";
      json += rule;
    };
    // The first part is the one split between filters; the rest go whole.
    const auto& split = *parts[0];
    for (size_t i = from; i < from + count && i < split.size(); ++i)
      add(split[i]);
    for (size_t p = 1; p < parts.size(); ++p)
      for (const std::string& rule : *parts[p])
        add(rule);
    return json + "]";
  };

  const size_t carried = exceptions_.size() + page_exceptions_.size() + important_.size();
  const size_t room = max_rules > carried ? max_rules - carried : 1;
  if (!blocks_.empty() || !important_.empty()) {
    const size_t parts = std::max<size_t>(1, (blocks_.size() + room - 1) / room);
    const size_t each = (blocks_.size() + parts - 1) / parts;
    for (size_t p = 0; p < parts; ++p)
      out.push_back(join({&blocks_, &exceptions_, &page_exceptions_, &important_}, p * each, each));
  }
  const size_t hiding_carried = page_exceptions_.size() + hiding_exceptions_.size();
  const size_t hiding_room = max_rules > hiding_carried ? max_rules - hiding_carried : 1;
  for (size_t from = 0; from < hiding_.size(); from += hiding_room)
    out.push_back(join({&hiding_, &page_exceptions_, &hiding_exceptions_}, from, hiding_room));
  return out;
}

std::string Converter::page_filter()
{
  if (!converted_)
    convert();
  if (pages_.empty())
    return "";
  std::string json = "[";
  for (const auto* part : {&pages_, &page_lifts_})
    for (const std::string& rule : *part) {
      if (json.size() > 1)
        json += ",\n";
      json += rule;
    }
  return json + "]";
}

std::vector<std::string> Converter::rules()
{
  if (!converted_)
    convert();
  std::vector<std::string> all;
  for (const auto* part : {&blocks_, &exceptions_, &page_exceptions_, &important_, &hiding_, &hiding_exceptions_,
                           &pages_, &page_lifts_})
    all.insert(all.end(), part->begin(), part->end());
  return all;
}

std::vector<std::string> rules_of_line(const std::string& line)
{
  Converter converter;
  converter.add_list(line);
  return converter.rules();
}

}  // namespace content_filter

// The filter lists' lines as the engine's content rules; no display needed.
#include "content_filter/converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using content_filter::Converter;
using content_filter::LeftOut;
using content_filter::rules_of_line;

// What a rule with no type option applies to: every kind of request but
// the page itself and a pop-up.
const std::string every_type =
    R"(["script","image","style-sheet","child-document","fetch","font","media","websocket","ping","other"])";
const std::string domain = R"(^[^:/]+://([^/:]*\\.)?)";
// What "^" turns into inside a pattern: one character that is not a letter, digit, underscore,
// dot, percent sign or hyphen. So "/ads^img.js" matches /ads/img.js but not /ads-img.js.
const std::string separator = R"([^a-zA-Z0-9_.%-])";

// Builds the expected text of a blocking rule. The argument starts with the quoted url-filter
// value and may go on with further trigger keys; the helper closes the trigger and adds the
// action.
std::string block(const std::string& trigger_rest)
{
  return R"({"trigger":{"url-filter":)" + trigger_rest + R"(},"action":{"type":"block"}})";
}

// Takes the same argument as block. The action cancels the rules before it that match the same
// request, so the place of such a rule in the list matters.
std::string lift(const std::string& trigger_rest)
{
  return R"({"trigger":{"url-filter":)" + trigger_rest + R"(},"action":{"type":"ignore-previous-rules"}})";
}

// The url-filter is fixed here, so trigger_rest is either empty or begins with a comma and more
// keys. The selector comes with its JSON quotes.
std::string hide(const std::string& trigger_rest, const std::string& selector)
{
  return R"({"trigger":{"url-filter":".*")" + trigger_rest + R"(},"action":{"type":"css-display-none","selector":)" +
         selector + "}}";
}

// A site's own hiding rules: weighed for its documents only, not for every
// request; `host` as the url-filter writes it.
const std::string documents = R"("resource-type":["top-document","child-document"])";
// The host arrives with its dots already escaped. The closing [/:] ends it at a port or a path, so
// a longer name that merely begins with it does not match.
std::string hide_on(const std::string& host, const std::string& selectors)
{
  return R"({"trigger":{"url-filter":")" + domain + host + R"([/:]",)" + documents +
         R"(},"action":{"type":"css-display-none","selector":)" + selectors + "}}";
}

// Compares whole rule texts, so the order of keys, the order of rules and their number are all
// part of what is checked.
TEST(FilterListLine, BecomesTheEnginesRules)
{
  // Type options either replace the default types or subtract from them. "$script" leaves one
  // type, while "~script,~image,~subdocument,~other" takes four of the ten in every_type and
  // leaves six; "popup" appears only where it is named. Names in domain= are lowered and get a
  // leading "*". A closing ^ straight after a host becomes [/:] in one rule, but after a path it
  // takes two rules. Of "shop.example,kaufland.*" just the first name yields a rule.
  const struct {
    const char* line;
    std::vector<std::string> rules;
  } cases[] = {
    // Anchors and separators.
    {"||ads.example.com^", {block("\"" + domain + R"(ads\\.example\\.com[/:]","resource-type":)" + every_type)}},
    {"|https://track.example/", {block(R"("^https://track\\.example/","resource-type":)" + every_type)}},
    {"/banner/*/ad.gif|", {block(R"("/banner/.*/ad\\.gif$","resource-type":)" + every_type)}},
    {"-ad-banner.", {block(R"("-ad-banner\\.","resource-type":)" + every_type)}},
    {"/ads^img.js", {block(R"("/ads)" + separator + R"(img\\.js","resource-type":)" + every_type)}},
    // A separator at the end is a separator or the end of the address.
    {"||cdn.example/ads/img^",
     {block("\"" + domain + R"(cdn\\.example/ads/img)" + separator + R"(","resource-type":)" + every_type),
      block("\"" + domain + R"(cdn\\.example/ads/img$","resource-type":)" + every_type)}},
    // A hosts file's line is the host and its subdomains.
    {"tracker.example", {block("\"" + domain + R"(tracker\\.example[/:]","resource-type":)" + every_type)}},
    // Options.
    {"||cdn.example^$script,third-party",
     {block("\"" + domain + R"(cdn\\.example[/:]","resource-type":["script"],"load-type":["third-party"])")}},
    {"/counter.js$~third-party,xmlhttprequest",
     {block(R"("/counter\\.js","resource-type":["fetch"],"load-type":["first-party"])")}},
    {"/pixel.$image,subdocument,domain=news.example|Shop.Example",
     {block(R"("/pixel\\.","resource-type":["image","child-document"],"if-domain":["*news.example","*shop.example"])")}},
    {"/promo/*$domain=~forum.example",
     {block(R"("/promo/","resource-type":)" + every_type + R"(,"unless-domain":["*forum.example"])")}},
    // Slashes around plain letters are a regular expression that says no more.
    {"/widget-ad/$~script,~image,~subdocument,~other",
     {block(R"("widget-ad","resource-type":["style-sheet","fetch","font","media","websocket","ping"])")}},
    {"/Ads/Banner$match-case,stylesheet,font,media,websocket,ping,popup",
     {block(R"("/Ads/Banner","url-filter-is-case-sensitive":true,"resource-type":["style-sheet","font","media","websocket","ping","popup"])")}},
    {"||x.example^$important", {block("\"" + domain + R"(x\\.example[/:]","resource-type":)" + every_type)}},
    {"$websocket,domain=chat.example", {block(R"(".*","resource-type":["websocket"],"if-domain":["*chat.example"])")}},
    // Exceptions: for a kind of request, or for the whole page.
    {"@@||example.com/ads.js$script", {lift("\"" + domain + R"(example\\.com/ads\\.js","resource-type":["script"])")}},
    {"@@||good.example^$document", {lift(R"(".*","if-top-url":[")" + domain + R"(good\\.example[/:]"])")}},
    {"@@||app.example^$generichide", {lift(R"(".*","if-top-url":[")" + domain + R"(app\\.example[/:]"])")}},
    // Element hiding.
    {"##.ad-box", {hide("", R"(".ad-box")")}},
    {"news.example,Blog.Example##div[id=\"ad\"] > a",
     {hide_on(R"(news\\.example)", R"("div[id=\"ad\"] > a")"),
      hide_on(R"(blog\\.example)", R"("div[id=\"ad\"] > a")")}},
    {"~forum.example##.sponsor", {hide(R"(,)" + documents + R"(,"unless-domain":["*forum.example"])", R"(".sponsor")")}},
    {"shop.example,kaufland.*##.sponsored", {hide_on(R"(shop\\.example)", R"(".sponsored")")}},
    {"example.com##a[href^=\"http://x.example/\"]:not(.keep)",
     {hide_on(R"(example\\.com)", R"x("a[href^=\"http://x.example/\"]:not(.keep)")x")}},
    // Nothing to convert.
    {"! Title: EasyList", {}},
    {"[Adblock Plus 2.0]", {}},
    {"# a hosts file's comment", {}},
    {"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rules_of_line(c.line), c.rules) << c.line;
}

// A line the converter cannot express must yield no rule and be counted once, under the expected
// reason.
TEST(FilterListLine, WhatTheEngineCannotSayIsLeftOutAndCounted)
{
  // Several lines differ little from ones that convert. "$generichide" works on an exception but
  // not on a blocking line. domain= takes included or excluded names, but a mix of both is left
  // out. "$document" on a blocking line is left out here, while a list added as dangerous turns
  // such a line into a page rule.
  const struct {
    const char* line;
    LeftOut why;
  } cases[] = {
    {"example.com#?#.ad:has-text(Реклама)", LeftOut::extended_selector},
    {"##div:-abp-has(.ad)", LeftOut::extended_selector},
    {"news.example##.story:upward(2)", LeftOut::extended_selector},
    {"example.com##+js(set-constant, adsEnabled, false)", LeftOut::scriptlet},
    {"example.com#$#body { overflow: auto !important; }", LeftOut::scriptlet},
    {"example.com##.overlay:style(display: none !important)", LeftOut::scriptlet},
    {"example.com##^script:has-text(adsbygoogle)", LeftOut::html_filter},
    {"example.com$$script[tag-content=\"ad\"]", LeftOut::html_filter},
    {"/^https?:\\/\\/ads\\.[a-z]+\\//$script", LeftOut::regex},
    {"||example.com^$csp=script-src 'self'", LeftOut::unsupported_option},
    {"||example.com^$removeparam=utm_source", LeftOut::unsupported_option},
    {"||example.com/ad.js$script,redirect=noopjs", LeftOut::unsupported_option},
    {"||example.com^$generichide", LeftOut::unsupported_option},
    {"||example.com^$made-up-option", LeftOut::unsupported_option},
    {"||реклама.рф^", LeftOut::non_ascii},
    {"/ads/*$domain=пример.рф", LeftOut::non_ascii},
    {"||scam.example^$document", LeftOut::whole_page},
    {"/pixel.$domain=news.example|~shop.news.example", LeftOut::other},
    {"/pixel.$domain=kaufland.*", LeftOut::other},
    {"||plugin.example^$object", LeftOut::other},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(rules_of_line(c.line).empty()) << c.line;
    // A fresh converter for each line, so the counts below belong to that line alone.
    Converter converter;
    converter.add_list(c.line);
    // Its result is dropped; the call completes the conversion before the report is read.
    converter.rules();
    // Together with the next check this excludes a second reason: the total is one, and that one
    // is the expected reason.
    EXPECT_EQ(converter.report().left_out_total(), 1u) << c.line;
    EXPECT_EQ(converter.report().left_out_of(c.why), 1u) << c.line;
  }
}

// Every string is a list of its own, added in the given order, and the rules returned are those of
// all lists together. That lets a test put a rule in one list and its exception in another.
std::vector<std::string> rules_of_lists(const std::vector<std::string>& lists)
{
  Converter converter;
  for (const std::string& list : lists)
    converter.add_list(list);
  return converter.rules();
}

TEST(FilterList, HidingExceptionsFromAnyListNarrowTheRulesTheyLift)
{
  // Traced: ".ad" applies everywhere and gains an unless-domain for example.com. ".promo" is
  // lifted everywhere and ".banner" on its one site, so both vanish. ".box" was for two sites and
  // keeps news.example. Two rules remain, and none needs a lifting rule of its own.
  EXPECT_EQ(rules_of_lists({"##.ad\n##.promo\nexample.com##.banner\nnews.example,example.com##.box",
                            "example.com#@#.ad\n#@#.promo\nexample.com#@#.banner\nexample.com#@#.box"}),
            (std::vector<std::string>{hide(R"(,)" + documents + R"(,"unless-domain":["*example.com"])", R"(".ad")"),
                                      hide_on(R"(news\\.example)", R"(".box")")}));
}

TEST(FilterList, ASitesHidingRulesAreOneRuleForTheSiteAfterTheRulesForEverySite)
{
  // news.example gets ".banner" and ".box" once each, although both are listed twice, the second
  // ".box" in another list. shop.example gets ".box" and ".promo". The selectors keep the order in
  // which they were first seen, and the rule for every site moves to the front although it was
  // written second.
  EXPECT_EQ(rules_of_lists({"news.example##.banner\n##.ad\nnews.example,shop.example##.box\n"
                            "news.example##.banner\nshop.example##.promo",
                            "news.example##.box"}),
            (std::vector<std::string>{hide("", R"(".ad")"),
                                      hide_on(R"(news\\.example)", R"(".banner, .box")"),
                                      hide_on(R"(shop\\.example)", R"(".box, .promo")")}));
}

TEST(FilterList, ABadfilterTakesItsRuleBackInAnyList)
{
  // The text before $badfilter equals the first list's line for a.example, so that rule goes. The
  // badfilter line adds no rule itself, which leaves the one for b.example.
  EXPECT_EQ(rules_of_lists({"||a.example^\n||b.example^$script", "||a.example^$badfilter"}),
            std::vector<std::string>{block("\"" + domain + R"(b\\.example[/:]","resource-type":["script"])")});
}

TEST(FilterList, ADangerousSitesListStopsItsPagesApartAndOtherSitesRequestsToThem)
{
  Converter converter;
  // The five lines cover the ways a dangerous list can name a site. No option stops both the page
  // and requests from other sites; $all adds pop-ups to those requests; $doc stops the page alone;
  // $script stops requests alone; the @@ line lifts a page block.
  converter.add_list("||malware.example^\n||phish.example^$all\n||scam.example^$doc\n@@||ok.scam.example^$doc\n"
                     "||cdn.example^$script",
                     Converter::Use::dangerous);
  // The trigger keys of a page rule: it applies to the top document and has no load-type, so it
  // holds however the page was reached.
  const std::string page = R"(,"resource-type":["top-document"])";
  // Three request rules come first, then three page blocks, then the exception, seven in all. The
  // request rules are limited to third-party loads, so they leave a site's requests to itself
  // alone.
  EXPECT_EQ(converter.rules(),
            (std::vector<std::string>{
                block("\"" + domain + R"(malware\\.example[/:]","resource-type":)" + every_type +
                      R"(,"load-type":["third-party"])"),
                block("\"" + domain +
                      R"(phish\\.example[/:]","resource-type":["script","image","style-sheet","child-document","fetch","font","media","websocket","ping","other","popup"],"load-type":["third-party"])"),
                block("\"" + domain + R"(cdn\\.example[/:]","resource-type":["script"],"load-type":["third-party"])"),
                block("\"" + domain + R"(malware\\.example[/:]")" + page),
                block("\"" + domain + R"(phish\\.example[/:]")" + page),
                block("\"" + domain + R"(scam\\.example[/:]")" + page),
                lift("\"" + domain + R"(ok\\.scam\\.example[/:]")" + page)}));
  const std::string pages = converter.page_filter();
  size_t page_rules = 0;
  // A page rule names "top-document" once, so counting the word counts the rules: three blocks and
  // one exception.
  for (size_t at = pages.find("top-document"); at != std::string::npos; at = pages.find("top-document", at + 1))
    ++page_rules;
  EXPECT_EQ(page_rules, 4u) << pages;
  EXPECT_LT(pages.find("\"block\""), pages.find("ignore-previous-rules")) << "the exception after the blocks it lifts";
  // The limit is far above the seven rules made here, so what is tested is the separation of page
  // rules and not the splitting.
  for (const std::string& filter : converter.filters(1000))
    EXPECT_EQ(filter.find("top-document"), std::string::npos) << "a page stopped by the other filters: " << filter;
}

// Counts the rules of a filter's JSON, one a line, and finds where each
// kind sits.
struct Shape {
  std::vector<std::string> rules;
  // Cuts the JSON into its rules without parsing it. For "[A,\nB]" at starts at 1 and A ends at 2;
  // B starts at 4 and ends at 5, the closing bracket. An empty array gives no rules. The checks
  // are EXPECT, because gtest's ASSERT macros cannot be used in a constructor.
  explicit Shape(const std::string& json)
  {
    EXPECT_EQ(json.front(), '[');
    EXPECT_EQ(json.back(), ']');
    size_t at = 1;
    while (at < json.size() - 1) {
      // A rule has commas of its own, so the line break after the comma is what marks the border
      // between two rules.
      size_t end = json.find(",\n", at);
      if (end == std::string::npos)
        end = json.size() - 1;
      rules.push_back(json.substr(at, end - at));
      // Skips the comma and the line break. After the last rule this lands past the end, which
      // stops the loop.
      at = end + 2;
    }
  }
  // Positions count from 1, so that 0 can mean that no rule has the action.
  size_t last_of(const std::string& action) const
  {
    size_t last = 0;
    for (size_t i = 0; i < rules.size(); ++i)
      if (rules[i].find(action) != std::string::npos)
        last = i + 1;
    return last;
  }
  // Counts from 1 like last_of, so the result also serves as a yes or no.
  size_t first_of(const std::string& action) const
  {
    for (size_t i = 0; i < rules.size(); ++i)
      if (rules[i].find(action) != std::string::npos)
        return i + 1;
    return 0;
  }
};

// Checks how the rules are shared out when a filter may hold just a few: exceptions must be
// repeated in each filter, since a lifting rule works only on rules before it in the same filter.
TEST(FilterList, SplitsIntoFiltersThatEachCarryTheirExceptions)
{
  std::string list;
  for (int i = 0; i < 9; ++i)
    list += "||ads" + std::to_string(i) + ".example^\n";
  // To the nine plain blocks this adds an exception for one address, one for a whole page, a block
  // that no exception may lift, and two hiding rules.
  list += "@@||ads1.example/ok.js\n@@||fine.example^$document\n||always.example^$important\n##.ad\n##.promo\n";
  Converter converter;
  converter.add_list(list);
  // Nine blocks do not fit into six places, and the exceptions and the important block take some
  // of those too, so the blocks must be spread over several filters.
  const std::vector<std::string> filters = converter.filters(6);

  size_t blocks = 0, hiding_filters = 0;
  for (const std::string& json : filters) {
    const Shape shape(json);
    EXPECT_LE(shape.rules.size(), 6u) << json;
    const size_t first_lift = shape.first_of("ignore-previous-rules");
    // Stops here if no exception is found, because the order checks below would compare against 0.
    ASSERT_NE(first_lift, 0u) << "a filter without its exceptions: " << json;
    if (shape.first_of("css-display-none")) {
      ++hiding_filters;
      // Zero means that no block is present: hiding rules have filters of their own.
      EXPECT_EQ(shape.first_of("\"block\""), 0u) << "hiding and blocking in one filter: " << json;
      // The last hiding rule stands before the first exception, so all of them can be lifted.
      EXPECT_LT(shape.last_of("css-display-none"), first_lift) << json;
      continue;
    }
    // Blocks, then the exceptions that lift them, then what none may lift.
    EXPECT_LT(shape.first_of("\"block\""), first_lift) << json;
    // The important block comes last, after the exceptions, and so stays in force. The four
    // backslashes in the source are the two that the JSON text holds.
    EXPECT_NE(shape.rules.back().find("always\\\\.example"), std::string::npos) << json;
    // The exception concerns ads1.example alone, yet each blocking filter must carry it, whichever
    // blocks that filter got.
    EXPECT_NE(json.find("ok\\\\.js"), std::string::npos) << json;
    // The important block is repeated in each blocking filter and is left out of the count. The
    // others are summed over all filters, so nine means that none was lost or doubled.
    blocks += std::count_if(shape.rules.begin(), shape.rules.end(), [](const std::string& r) {
      return r.find("\"block\"") != std::string::npos && r.find("always") == std::string::npos;
    });
  }
  EXPECT_EQ(blocks, 9u) << "every block once";
  EXPECT_EQ(hiding_filters, 1u);
  // Nine blocks, two exceptions, one important block and two hiding rules make 14. The report
  // counts a rule once, however many filters repeat it.
  EXPECT_EQ(converter.report().rules, 9u + 1 + 1 + 1 + 2);
  EXPECT_EQ(converter.report().left_out_total(), 0u);
}

}  // namespace

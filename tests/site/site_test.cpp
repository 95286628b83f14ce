// The rules kept per site, and the notions of site they are keyed by; no
// display needed.
#include "site/exceptions.h"
#include "site/rules.h"
#include "site/site.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using site::Notion;

TEST(SiteNotions, EachAddressHasItsHostOriginAndRegistrableDomain)
{
  const struct {
    const char* uri;
    const char* host;
    const char* origin;
    const char* registrable_domain;
  } cases[] = {
    {"http://example.org:8080/a?b#c", "example.org", "http://example.org:8080", "example.org"},
    {"https://www.shop.example.co.uk/x", "www.shop.example.co.uk", "https://www.shop.example.co.uk", "example.co.uk"},
    {"https://user.github.io/page", "user.github.io", "https://user.github.io", "user.github.io"},
    {"https://github.io/", "github.io", "https://github.io", "github.io"},
    {"http://localhost:3000/", "localhost", "http://localhost:3000", "localhost"},
    {"http://127.0.0.1:3000/", "127.0.0.1", "http://127.0.0.1:3000", "127.0.0.1"},
    {"http://[::1]:8080/", "::1", "http://::1:8080", "::1"},
    {"https://user:secret@mail.example.ru/", "mail.example.ru", "https://mail.example.ru", "example.ru"},
    {"https://www.пример.рф/", "www.xn--e1afmkfd.xn--p1ai", "https://www.xn--e1afmkfd.xn--p1ai", "xn--e1afmkfd.xn--p1ai"},
    {"https://WWW.Example.ORG/", "WWW.Example.ORG", "https://WWW.Example.ORG", "example.org"},
    {"about:blank", "", "about://", ""},
    {"data:text/html,<b>x</b>", "", "data://", ""},
    {"file:///home/user/a.html", "", "file://", ""},
    {"not an address", "", "not an address", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(site::host_of(c.uri), c.host) << c.uri;
    EXPECT_EQ(site::origin_of(c.uri), c.origin) << c.uri;
    EXPECT_EQ(site::registrable_domain_of(c.uri), c.registrable_domain) << c.uri;
    EXPECT_EQ(site::key_of(Notion::host, c.uri), c.host) << c.uri;
    EXPECT_EQ(site::key_of(Notion::origin, c.uri), c.origin) << c.uri;
    EXPECT_EQ(site::key_of(Notion::registrable_domain, c.uri), c.registrable_domain) << c.uri;
  }
}

TEST(SiteNotions, ASiteIsNamedByItsHostOrElseByTheWholeAddress)
{
  const struct {
    const char* uri;
    const char* name;
  } cases[] = {
    {"https://user:secret@mail.example.ru:8443/inbox", "mail.example.ru"},
    {"http://127.0.0.1:3000/", "127.0.0.1"},
    {"mailto:someone@example.org", "mailto:someone@example.org"},
    {"data:text/html,<b>x</b>", "data:text/html,<b>x</b>"},
    {"not an address", "not an address"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(site::host_or_address(c.uri), c.name) << c.uri;
}

TEST(SiteZoom, AZoomIsKeptPerHostWhateverTheSchemeOrPort)
{
  site::Zoom zoom;
  EXPECT_FALSE(zoom.any()) << "nothing zoomed yet";
  EXPECT_EQ(zoom.level_for("http://a.example/"), 1.0);

  zoom.choose("http://a.example:8080/page", 1.5);
  EXPECT_TRUE(zoom.any());
  const struct {
    const char* uri;
    double level;
  } cases[] = {
    {"http://a.example:8080/page", 1.5},
    {"https://a.example/other", 1.5},
    {"http://a.example:9090/", 1.5},
    {"http://www.a.example/", 1.0},
    {"http://b.example/", 1.0},
    {"about:blank", 1.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zoom.level_for(c.uri), c.level) << c.uri;

  zoom.choose("https://a.example/", 1.0);
  EXPECT_EQ(zoom.level_for("http://a.example:8080/page"), 1.0) << "back to the page's own size";
  EXPECT_TRUE(zoom.any()) << "a site set back to its own size was still zoomed";

  EXPECT_TRUE(site::Zoom::same_site("http://a.example:1/x", "https://a.example/y"));
  EXPECT_FALSE(site::Zoom::same_site("http://a.example/", "http://b.a.example/"));
}

TEST(SitePermissions, AKnownAnswerDecidesAndAnUnansweredQuestionIsAskedAgain)
{
  using Decision = site::Permissions::Decision;
  using Reply = site::Permissions::Reply;
  struct Answer {
    const char* uri;
    const char* kind;
    Reply reply;
  };
  const struct {
    const char* what;
    std::vector<Answer> before;
    const char* uri;
    const char* kind;
    Decision decision;
  } cases[] = {
    {"never asked", {}, "https://a.example/", "geolocation", Decision::ask},
    {"allowed", {{"https://a.example/x", "geolocation", Reply::allow}}, "https://a.example/y", "geolocation",
     Decision::allow},
    {"denied", {{"https://a.example/", "notifications", Reply::deny}}, "https://a.example/?q", "notifications",
     Decision::deny},
    {"another kind", {{"https://a.example/", "notifications", Reply::deny}}, "https://a.example/", "geolocation",
     Decision::ask},
    {"another scheme", {{"https://a.example/", "camera", Reply::allow}}, "http://a.example/", "camera", Decision::ask},
    {"another port", {{"https://a.example/", "camera", Reply::allow}}, "https://a.example:8443/", "camera",
     Decision::ask},
    {"another host", {{"https://a.example/", "camera", Reply::allow}}, "https://www.a.example/", "camera",
     Decision::ask},
    {"left unanswered", {{"https://a.example/", "geolocation", Reply::none}}, "https://a.example/", "geolocation",
     Decision::ask},
    {"unanswered after an answer",
     {{"https://a.example/", "microphone", Reply::deny}, {"https://a.example/", "microphone", Reply::none}},
     "https://a.example/", "microphone", Decision::deny},
    {"answered after going unanswered",
     {{"https://a.example/", "microphone", Reply::none}, {"https://a.example/", "microphone", Reply::allow}},
     "https://a.example/", "microphone", Decision::allow},
    {"the last answer counts",
     {{"https://a.example/", "microphone", Reply::allow}, {"https://a.example/", "microphone", Reply::deny}},
     "https://a.example/", "microphone", Decision::deny},
  };
  for (const auto& c : cases) {
    site::Permissions permissions;
    for (const Answer& a : c.before)
      permissions.take(a.uri, a.kind, a.reply);
    EXPECT_EQ(permissions.decide(c.uri, c.kind), c.decision) << c.what;
  }
}

// What the lock's popover lists for a site, and its "forget".
TEST(SitePermissions, TheAnswersOfOneOriginAreListedAndForgottenOneByOne)
{
  using Reply = site::Permissions::Reply;
  site::Permissions permissions;
  permissions.take("https://a.example/x", "geolocation", Reply::allow);
  permissions.take("https://a.example/y", "camera", Reply::deny);
  permissions.take("https://a.example:8443/", "microphone", Reply::allow);
  permissions.take("http://a.example/", "notifications", Reply::allow);
  permissions.take("https://a.example.org/", "notifications", Reply::deny);

  const auto listed = [&](const std::string& uri) {
    std::vector<std::string> kinds;
    for (const auto& answer : permissions.answers_for(uri))
      kinds.push_back(answer.kind + (answer.allowed ? "+" : "-"));
    return kinds;
  };
  EXPECT_EQ(listed("https://a.example/page"), (std::vector<std::string>{"camera-", "geolocation+"}));
  EXPECT_EQ(listed("https://a.example:8443/"), (std::vector<std::string>{"microphone+"}));
  EXPECT_TRUE(listed("https://b.example/").empty());

  permissions.forget("https://a.example/other", "geolocation");
  EXPECT_EQ(listed("https://a.example/"), (std::vector<std::string>{"camera-"}));
  EXPECT_EQ(permissions.decide("https://a.example/", "geolocation"), site::Permissions::Decision::ask);
  // Other origins keep theirs.
  EXPECT_EQ(permissions.decide("http://a.example/", "notifications"), site::Permissions::Decision::allow);
  EXPECT_EQ(permissions.decide("https://a.example.org/", "notifications"), site::Permissions::Decision::deny);
}

TEST(SiteDialogCounts, OneCountPerOriginThatStaysPut)
{
  site::DialogCounts counts;
  site::DialogCounts::Count& first = counts.of("http://a.example/one");
  ++first.shown;
  first.blocked = true;
  for (int port = 1; port < 200; ++port)
    counts.of("http://a.example:" + std::to_string(port) + "/");
  EXPECT_EQ(&counts.of("http://a.example/two"), &first) << "a page of the same origin";
  EXPECT_EQ(first.shown, 1);
  EXPECT_TRUE(counts.of("http://a.example/").blocked);
  EXPECT_FALSE(counts.of("http://a.example:8080/").blocked) << "another port";
  EXPECT_FALSE(counts.of("https://a.example/").blocked) << "another scheme";
  EXPECT_EQ(counts.of("http://b.example/").shown, 0);
}

TEST(SiteExceptions, AnExceptionCoversTheSiteOfItsNotion)
{
  const struct {
    Notion notion;
    const char* added;
    const char* asked;
    bool covered;
  } cases[] = {
    {Notion::registrable_domain, "https://www.example.co.uk/", "http://shop.example.co.uk:8080/", true},
    {Notion::registrable_domain, "https://www.example.co.uk/", "https://other.co.uk/", false},
    {Notion::registrable_domain, "https://a.github.io/", "https://b.github.io/", false},
    {Notion::host, "https://mail.example.org/", "http://mail.example.org:8080/", true},
    {Notion::host, "https://mail.example.org/", "https://example.org/", false},
    {Notion::origin, "https://example.org/", "https://example.org/x", true},
    {Notion::origin, "https://example.org/", "http://example.org/", false},
  };
  for (const auto& c : cases) {
    site::Exceptions exceptions(c.notion);
    EXPECT_FALSE(exceptions.covers(c.asked));
    exceptions.add(c.added);
    EXPECT_EQ(exceptions.covers(c.asked), c.covered) << c.added << " → " << c.asked;
    exceptions.remove(c.added);
    EXPECT_FALSE(exceptions.covers(c.asked)) << c.added << " removed";
  }
}

}  // namespace

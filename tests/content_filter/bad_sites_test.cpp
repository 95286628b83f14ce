// Which list of dangerous sites names a page; no display needed.
#include "content_filter/bad_sites.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Loads two lists into one BadSites and asks which of them names a page. The host is passed beside
// the full address, as it comes without port or user name.
TEST(BadSites, NameThePagesTheirListsNameAndNoOthers)
{
  content_filter::BadSites sites;
  // Lines for a bare host, or with $doc or $all, name pages. The $script line, the one limited by
  // domain= and the hiding line name none, and the @@ line lifts its subdomain out of the
  // scam-shop.example entry.
  sites.add_list("badware",
                 "! Title: Badware risks\n"
                 "||flexytalk.example^\n"
                 "||scam-shop.example^$doc\n"
                 "||trk.example^$script\n"
                 "||files.example/tools/*.exe$all\n"
                 "/phish/login.php?token=$doc\n"
                 "||cdn.example^$doc,domain=other.example\n"
                 "@@||safe.scam-shop.example^$doc\n"
                 "example.com##.warning\n");
  // Plain host lines stand beside filter syntax here. flexytalk.example is in both lists, and the
  // answer is "badware", the list added first.
  sites.add_list("urlhaus", "1.2.3.4\nmalware.example\n||flexytalk.example^\n||dl.example/payload.bin^$all\n");

  const struct {
    const char* host;
    const char* address;
    const char* list;  // null: no list names it
  } cases[] = {
    {"flexytalk.example", "http://flexytalk.example/", "badware"},
    {"www.flexytalk.example", "https://www.flexytalk.example/chat?x=1", "badware"},
    {"notflexytalk.example", "http://notflexytalk.example/", nullptr},
    {"scam-shop.example", "https://scam-shop.example/cart", "badware"},
    {"safe.scam-shop.example", "https://safe.scam-shop.example/", nullptr},
    {"trk.example", "http://trk.example/", nullptr},
    {"files.example", "http://files.example/tools/setup.exe", "badware"},
    {"files.example", "http://files.example/docs/readme.html", nullptr},
    {"any.example", "https://any.example/phish/login.php?token=abc", "badware"},
    {"cdn.example", "https://cdn.example/", nullptr},
    {"1.2.3.4", "http://1.2.3.4:8080/", "urlhaus"},
    {"malware.example", "http://user@malware.example/a", "urlhaus"},
    {"dl.example", "http://dl.example/payload.bin", "urlhaus"},
    {"dl.example", "http://dl.example/payload.binary", nullptr},
    {"dl.example", "http://dl.example/payload.bin?v=2", "urlhaus"},
    {"example.com", "https://example.com/", nullptr},
    {"", "about:blank", nullptr},
  };
  for (const auto& c : cases) {
    const std::string* list = sites.list_naming(c.host, c.address);
    // The pointer is null when no list matches, so it is tested before it is read.
    if (c.list)
      EXPECT_TRUE(list && *list == c.list) << c.address << " named by " << (list ? *list : "none");
    else
      EXPECT_EQ(list, nullptr) << c.address << " named by " << *list;
  }
}

}  // namespace

#include "site/https_first.h"

#include <gtest/gtest.h>

namespace {

// The site is the host name as the network sees it: one memory for each
// spelling of one name, none for a neighbouring name.
TEST(HttpsFirst, RemembersOneHostHoweverItIsSpelt)
{
  site::HttpsFirst memory;
  EXPECT_TRUE(memory.tries_https("почта.рф"));
  memory.remember_no_https("Почта.РФ");
  for (const char* same : {"почта.рф", "xn--80a1acny.xn--p1ai", "XN--80A1ACNY.XN--P1AI", "почта.рф."})
    EXPECT_FALSE(memory.tries_https(same)) << same;
  for (const char* other : {"www.почта.рф", "mail.почта.рф", "рф", "почта.рус"})
    EXPECT_TRUE(memory.tries_https(other)) << other;
}

}  // namespace

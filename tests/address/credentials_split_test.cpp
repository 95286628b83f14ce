#include "address/credentials.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase {
  const char* address;
  const char* bare;
  const char* user;
  const char* password;
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, TakesTheLoginOutOfTheAddress)
{
  const SplitCase& c = GetParam();
  const credentials::Split split = credentials::split(c.address);
  EXPECT_EQ(split.address, c.bare);
  EXPECT_EQ(split.found, std::string(c.address) != c.bare);
  EXPECT_EQ(split.user, c.user);
  EXPECT_EQ(split.password, c.password);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, Split,
    testing::Values(SplitCase{"http://anna:s3cret@example.test/a?b=1#c", "http://example.test/a?b=1#c", "anna", "s3cret"},
                    SplitCase{"https://anna@example.test:8443/", "https://example.test:8443/", "anna", ""},
                    // A user part that looks like a host cannot pose as the real one.
                    SplitCase{"http://bank.example@evil.test/login", "http://evil.test/login", "bank.example", ""},
                    SplitCase{"http://a%40b:p%3Ass@127.0.0.1:8080/%D0%B0", "http://127.0.0.1:8080/%D0%B0", "a@b", "p:ss"},
                    SplitCase{"http://example.test/a@b", "http://example.test/a@b", "", ""},
                    SplitCase{"mailto:anna@example.test", "mailto:anna@example.test", "", ""},
                    SplitCase{"ftp://anna:s3cret@example.test/", "ftp://anna:s3cret@example.test/", "", ""}));

}  // namespace

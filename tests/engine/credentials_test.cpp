#include "engine/security/credentials.h"
#include "engine/duties_test_support.h"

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

TEST_F(DutiesTest, APasswordInTheAddressLogsInButIsNeverShown)
{
  server.add_login_page("/vault", "anna", "s3cret-Пароль", "Хранилище");
  WindowWatch logins("TalviraLogin", [](Gtk::Window& w) { w.hide(); });
  const std::string bare = server.url("/vault");
  const std::string typed = "http://anna:s3cret-%D0%9F%D0%B0%D1%80%D0%BE%D0%BB%D1%8C@" + bare.substr(7);
  load(typed);
  EXPECT_EQ(control->LocationName(), "Хранилище");
  EXPECT_EQ(control->LocationURL(), bare);
  EXPECT_EQ(logins.seen(), 0) << "the address already said who logs in";
}

TEST_F(DutiesTest, ALinkWithALoginLoadsWithoutIt)
{
  server.add_login_page("/vault", "anna", "s3cret", "Хранилище");
  const std::string bare = server.url("/vault");
  const std::string link = "http://anna:s3cret@" + bare.substr(7);
  server.add_page("/links", html_page("Ссылки", "<a href='" + link + "' style='position:fixed; left:0; top:0; "
                                               "right:0; bottom:0'>вход</a><iframe src='" + link + "?frame'></iframe>"));
  load(server.url("/links"));
  browser_testing::click_at(view(), 100, 100, 1);
  ASSERT_TRUE(wait_for_title("Хранилище"));
  EXPECT_EQ(control->LocationURL(), bare);
  EXPECT_EQ(server.hits("/vault"), 2) << "the frame's address with a login was not to load";
}

}  // namespace

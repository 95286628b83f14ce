/*
 * Loads a password-protected page from a loopback server through addresses that carry the user
 * name and password, and checks that the login works while the tab shows the bare address. One
 * case types such an address; the other follows a link and puts the same kind of address in a
 * frame.
 */
#include "engine/security/credentials.h"
#include "engine/duties_test_support.h"

namespace {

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

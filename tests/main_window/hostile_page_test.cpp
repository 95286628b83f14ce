// Pages that try to take the window from the user: by rewriting what the
// user types in the box, or by keeping it on the page being left.
#include "hostile_page_fixture.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <gtkmm/dialog.h>

#include <string>

using namespace UMainBrowser;

namespace {

TEST_F(HostilePageTest, APageNavigatingItselfNeverChangesWhatTheUserTypes)
{
  // Every page of it goes on to the next one 50 ms after it is in, until
  // the test has seen what the box does.
  bool moving = true;
  server.add_handler("/self", [&moving](SoupServerMessage* message) {
    const std::string page = moving ? html_page("Сама по себе", "<script>setTimeout(() => "
                                                                "location.href = '/self?' + Math.random(), 50);</script>")
                                    : html_page("Стоит");
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(), page.size());
  });
  server.add_page("/typed-after-ctrl-l", html_page("Набранная"));
  server.add_page("/typed-after-click", html_page("Набранная"));
  count_loads();
  browser(0).Navigate(server.url("/self"));

  for (const auto& how : {"Ctrl+L", "click"}) {
    SCOPED_TRACE(how);
    if (std::string(how) == "Ctrl+L")
      press(GDK_KEY_l, GDK_CONTROL_MASK);
    else
      click_middle_of(box());
    // The page is in again while the box is ready for typing.
    const int seen = loads;
    ASSERT_TRUE(pump_until([&] { return loads > seen + 1; }));
    if (std::string(how) == "click")
      press(GDK_KEY_a, GDK_CONTROL_MASK);
    const std::string path = std::string("Ctrl+L") == how ? "/typed-after-ctrl-l" : "/typed-after-click";
    const std::string typed = server.url(path).substr(std::string("http://").size());
    type_text(*window, typed);
    // More of the page's loads while the user looks at what they typed.
    const int typing_done = loads;
    ASSERT_TRUE(pump_until([&] { return loads > typing_done + 1; }));
    EXPECT_EQ(box().get_text(), typed);
    // Enter sends what the box says. (A page navigating at that very moment
    // is the next test's.)
    moving = false;
    ASSERT_TRUE(pump_until([&] { return browser(0).LocationName() == "Стоит" && !browser(0).Busy(); }));
    EXPECT_EQ(box().get_text(), typed);
    EXPECT_EQ(server.hits(path), 0);
    press(GDK_KEY_Return);
    ASSERT_TRUE(pump_until([&] { return server.hits(path) == 1; })) << "Enter did not send what was typed";
    ASSERT_TRUE(pump_until([&] { return browser(0).LocationURL() == server.url(path); }));
    moving = true;
    browser(0).Navigate(server.url("/self"));
  }
}

// The user's Enter loads what was typed even while the page being left is
// sending itself elsewhere at that very moment: each of many Enters in a
// row, typed over a page that navigates every 20 ms.
TEST_F(HostilePageTest, EnterOverAPageNavigatingItselfLoadsWhatWasTyped)
{
  server.add_handler("/self", [](SoupServerMessage* message) {
    const std::string page = html_page("Сама по себе", "<script>setTimeout(() => "
                                                       "location.href = '/self?' + Math.random(), 20);</script>");
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(), page.size());
  });
  count_loads();
  // Two digits each: no typed address begins another, for the box to complete.
  for (int round = 10; round < 30; ++round) {
    const std::string path = "/typed-" + std::to_string(round);
    SCOPED_TRACE(path);
    server.add_page(path, html_page("Набранная"));
    browser(0).Navigate(server.url("/self"));
    // The page is on its way through its own loads.
    const int seen = loads;
    ASSERT_TRUE(pump_until([&] { return loads > seen + 2; }));
    press(GDK_KEY_l, GDK_CONTROL_MASK);
    type_text(*window, server.url(path));
    press(GDK_KEY_Return);
    EXPECT_TRUE(pump_until([&] { return server.hits(path) > 0; })) << "Enter did not send what was typed";
    EXPECT_TRUE(pump_until([&] { return browser(0).LocationURL() == server.url(path) && !browser(0).Busy(); }))
        << "the tab is at " << browser(0).LocationURL() << (browser(0).Busy() ? ", busy" : "");
    if (HasFailure())
      return;
  }
}

TEST_F(HostilePageTest, StayingOnAPageKeepsItsAddressInTheBox)
{
  server.add_page("/form", html_page("Черновик", "<script>addEventListener('beforeunload', e => {"
                                                 " e.preventDefault(); e.returnValue = ''; });</script>"));
  load_in(0, server.url("/form"));
  browser_testing::click_at(view(), 100, 100, 1);
  int asked = 0;
  sigc::connection stay = Glib::signal_timeout().connect([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w->get_name() == "TalviraScriptDialog" && w->get_visible()) {
        ++asked;
        gtk_dialog_response(GTK_DIALOG(w->gobj()), GTK_RESPONSE_CANCEL);
      }
    return true;
  }, 20);
  server.add_page("/next", html_page("Следующая"));
  box().grab_focus();
  box().set_text(server.url("/next"));
  window->ComboBoxAdresChange();
  press(GDK_KEY_Return);
  ASSERT_TRUE(pump_until([&] { return asked == 1; })) << "no leave-page question";
  EXPECT_TRUE(pump_until([&] { return box().get_text() == server.url("/form"); })) << box().get_text();
  EXPECT_EQ(browser(0).LocationURL(), server.url("/form"));
  EXPECT_EQ(server.hits("/next"), 0);
  stay.disconnect();
}

}  // namespace

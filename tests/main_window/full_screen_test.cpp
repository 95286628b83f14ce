// A page that tries to keep the screen from the user. On a program of its
// own: a window the engine has had full screen does not go quietly, and the
// next window's first load then fails inside the engine.
#include "hostile_page_fixture.h"

#include <gdk/gdkkeysyms.h>

#include <string>

using namespace UMainBrowser;

namespace {

TEST_F(HostilePageTest, APageTakenOutOfFullScreenCannotTakeItBackWithTheBrowsersKeys)
{
  server.add_page("/full", html_page("Во весь экран", R"html(
    <div onclick="document.documentElement.requestFullscreen()"
         style="position:fixed; left:0; top:0; right:0; bottom:0">жми</div>
    <script>
      document.addEventListener('keydown', () => document.documentElement.requestFullscreen().catch(() => {}));
    </script>)html"));
  server.add_page("/typed", html_page("Набранная"));
  load_in(0, server.url("/full"));
  int taken = 0;
  bool full = false;
  browser(0).signal_full_screen().connect([&](BrowserControl&, bool on) {
    taken += on;
    full = on;
  });
  auto bars_shown = [&] { return window->MainMenu1->get_visible() && window->CoolBar1->get_visible(); };

  browser_testing::click_at(view(), 100, 100, 1);
  ASSERT_TRUE(pump_until([&] { return full; })) << "the page's own click did not give it the screen";
  EXPECT_FALSE(bars_shown());

  // Esc gives the window back, whatever the page does with its keys.
  gtk_widget_grab_focus(GTK_WIDGET(view()));
  press(GDK_KEY_Escape);
  EXPECT_TRUE(bars_shown());
  ASSERT_TRUE(pump_until([&] { return !full; }));

  // The Ctrl of Ctrl+L reaches the page, which asks for the screen again.
  press(GDK_KEY_Control_L);
  press(GDK_KEY_l, GDK_CONTROL_MASK);
  pump_for(500ms);
  EXPECT_EQ(taken, 1) << "the page took the screen back on a key";
  EXPECT_TRUE(bars_shown());
  EXPECT_TRUE(box().has_focus());
  type_text(*window, server.url("/typed"));
  press(GDK_KEY_Return);
  // The engine names a requested address before its page is there: the
  // typed page is waited for until its tab bears its title, or its late end
  // would be taken for the next load's, and a click go to the page on its
  // way out.
  ASSERT_TRUE(pump_until([&] {
    return browser(0).LocationURL() == server.url("/typed") && window->tab_caption(0) == "Набранная";
  })) << "the typed address was swallowed";

  // While the page has the screen, the browser's keys leave it and act.
  load_in(0, server.url("/full"));
  browser_testing::click_at(view(), 100, 100, 1);
  ASSERT_TRUE(pump_until([&] { return full; }));
  gtk_widget_grab_focus(GTK_WIDGET(view()));
  press(GDK_KEY_l, GDK_CONTROL_MASK);
  EXPECT_TRUE(bars_shown());
  EXPECT_TRUE(box().has_focus());
  ASSERT_TRUE(pump_until([&] { return !full; }));
  ASSERT_TRUE(pump_until([&] { return browser_testing::run_script(view(), "String(!document.fullscreenElement)") == "true"; }))
      << "the page still has the screen";

  // A click of the user's own gives the page the screen again.
  browser_testing::click_at(view(), 100, 100, 1);
  EXPECT_TRUE(pump_until([&] { return full; })) << "the user's click was refused";
  press(GDK_KEY_Escape);
  EXPECT_TRUE(pump_until([&] { return browser_testing::run_script(view(), "String(!document.fullscreenElement)") == "true"; }));
}

}  // namespace

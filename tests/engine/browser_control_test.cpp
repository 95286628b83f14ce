/*
 * Drives a real BrowserControl against a loopback server, running the main loop until the control
 * reports progress. A load counts as over at the event whose value reaches its maximum, and the
 * tests insist on one such event per load, whether it succeeds, fails or is stopped. The fixture
 * records the events together with the page's name at each final one, and load() waits for the
 * next. The engine start test has to run first, since it needs a program without any web process.
 */
#include "browser_control/browser_control.h"

#include "support/control_window.h"
#include "support/engine_testing.h"
#include "support/loopback_server.h"
#include "support/ui_helpers.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Before any other test of this program made a view: the engine started
// ahead of the window has its web process up before there is any control,
// and the first control's page is drawn by that same process.
TEST(StartEngine, TheFirstControlUsesTheProcessStartedAhead)
{
  ASSERT_TRUE(browser_testing::web_processes_with_thread().empty());
  BrowserControl::start_engine();
  ASSERT_TRUE(pump_until([] { return !browser_testing::web_processes_with_thread().empty(); }))
      << "no web process started ahead";
  // Kept to compare after the page has loaded: an equal result means that no process was added or
  // replaced.
  const auto ahead = browser_testing::web_processes_with_thread();

  LoopbackServer server;
  server.add_page("/first.html", html_page("Первая"));
  Gtk::Window window;
  BrowserControl* control = BrowserControl::create("WebBrowserAhead1");
  window.add(*control);
  window.show_all();
  int finished = 0;
  // The comparison adds 1 for a final event and 0 for any other.
  control->signal_progress_change().connect([&](BrowserControl&, int p, int max) { finished += p >= max; });
  control->Navigate(server.url("/first.html"));
  ASSERT_TRUE(pump_until([&] { return finished > 0; }));
  // The loop runs on after the first final event, so that a second one would be counted.
  pump_for(300ms);
  EXPECT_EQ(finished, 1) << "one load, one final event";
  EXPECT_EQ(control->LocationName(), "Первая");
  EXPECT_EQ(browser_testing::web_processes_with_thread(), ahead);
  EXPECT_FALSE(webkit_web_view_can_go_back(browser_testing::view_of(*control))) << "nothing before the first page";
}

// One control in a window of its own, with every progress event it raised.
class BrowserControlTest : public testing::Test {
protected:
  void SetUp() override
  {
    control = BrowserControl::create("WebBrowserTest1");
    window.add(*control);
    window.set_default_size(800, 600);
    window.show_all();
    control->signal_progress_change().connect([this](BrowserControl& sender, int p, int max) {
      EXPECT_EQ(&sender, control);
      events.emplace_back(p, max);
      // The name is read inside the handler, which shows what was known at the final event itself
      // and not some time later.
      if (p >= max)
        names_at_end.push_back(sender.LocationName());
    });
  }

  // Counts the final events so far, those with p at or above max.
  int finished() const
  {
    int n = 0;
    for (const auto& [p, max] : events)
      n += p >= max;
    return n;
  }

  // Loads `address` and waits for its final progress event.
  void load(const std::string& address)
  {
    // Waits for the count to rise above its present value, so earlier loads in the same test do
    // not end the wait.
    const int before = finished();
    control->Navigate(address);
    ASSERT_TRUE(pump_until([&] { return finished() > before; })) << "no final event for " << address;
  }

  // Declared before the window, so it is destroyed after it and outlives the page that talks to
  // it.
  LoopbackServer server;
  Gtk::Window window;
  BrowserControl* control = nullptr;
  std::vector<std::pair<int, int>> events;
  std::vector<Glib::ustring> names_at_end;
};

TEST_F(BrowserControlTest, StartsBlankAndLoadsNothing)
{
  pump_for(300ms);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(control->LocationURL(), "");
  EXPECT_EQ(control->get_name(), "WebBrowserTest1");
  // The view is a child of the control and is only made when there is something to load.
  EXPECT_TRUE(control->get_children().empty()) << "a blank control costs no engine view";
  // With no view yet, these calls must find nothing to act on and raise no event.
  control->GoBack();
  control->Refresh();
  control->Stop();
  pump_for(100ms);
  EXPECT_TRUE(events.empty());
}

TEST_F(BrowserControlTest, AFinishedLoadEndsWithOneFinalEventThatKnowsTheTitle)
{
  server.add_page("/page", html_page("Проверка связи", "<p>текст</p>"));
  load(server.url("/page"));
  pump_for(500ms);

  EXPECT_EQ(finished(), 1);
  ASSERT_FALSE(events.empty());
  EXPECT_GE(events.back().first, events.back().second) << "the final event comes last";
  // Everything before the last event must lie from 0 to below its maximum: 40 of 100 passes, 100
  // of 100 does not. Writing i + 1 < size() avoids subtracting from an unsigned size.
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_LT(events[i].first, events[i].second);
    EXPECT_GE(events[i].first, 0);
  }
  ASSERT_EQ(names_at_end.size(), 1u);
  EXPECT_EQ(names_at_end[0], "Проверка связи");
  EXPECT_EQ(control->LocationURL(), server.url("/page"));
}

TEST_F(BrowserControlTest, APageWithoutATitleIsNamedByItsAddress)
{
  server.add_page("/untitled", "<!DOCTYPE html><p>без заголовка</p>");
  load(server.url("/untitled"));
  EXPECT_EQ(control->LocationName(), server.url("/untitled"));
}

TEST_F(BrowserControlTest, ATitleSetByScriptRightAfterLoadingIsWaitedFor)
{
  // The title is set 50 ms after the load event, so the final event has to be held back for it.
  // Checking names_at_end proves that; LocationName read afterwards could be right even if the
  // event came too soon.
  server.add_page("/late", "<!DOCTYPE html><body onload=\"setTimeout(() => document.title = "
                           "'Поздний заголовок', 50)\"></body>");
  load(server.url("/late"));
  EXPECT_EQ(names_at_end.back(), "Поздний заголовок");
}

TEST_F(BrowserControlTest, SchemelessHostAndPortLoadsOverHttp)
{
  server.add_page("/hp", html_page("Порт"));
  // What is left begins with a host and a colon, which could be mistaken for a scheme, as in
  // localhost:8080.
  const std::string typed = server.url("/hp").substr(std::string("http://").size());
  load(typed);
  EXPECT_EQ(control->LocationURL(), server.url("/hp"));
  EXPECT_EQ(names_at_end.back(), "Порт");
}

TEST_F(BrowserControlTest, TheStartPageIsBuiltIn)
{
  load("talvira:start");
  EXPECT_EQ(control->LocationURL(), "talvira:start");
  EXPECT_NE(control->LocationName().raw().find("Тальвира"), std::string::npos);
}

TEST_F(BrowserControlTest, AFailedLoadEndsOnceLikeAnyOther)
{
  // A port nothing listens on: the server's own, once it is gone.
  std::string dead;
  {
    // The server takes a port and gives its address, then is destroyed at the end of the block,
    // which leaves the port closed.
    LoopbackServer gone;
    dead = gone.url("/nothing");
  }
  load(dead);
  // load() has already seen one final event; the extra time would bring out a second.
  pump_for(500ms);
  EXPECT_EQ(finished(), 1);
}

TEST_F(BrowserControlTest, BackAndForwardWalkTheHistoryAndDoNothingAtItsEnds)
{
  server.add_page("/a", html_page("A"));
  server.add_page("/b", html_page("B"));
  // Before any page there is no history at all, and neither call may raise an event.
  control->GoBack();
  control->GoForward();
  pump_for(200ms);
  EXPECT_TRUE(events.empty());

  load(server.url("/a"));
  load(server.url("/b"));
  // Taken after both loads, whose final events must not be mistaken for that of GoBack.
  int before = finished();
  control->GoBack();
  ASSERT_TRUE(pump_until([&] { return finished() > before; }));
  EXPECT_EQ(control->LocationURL(), server.url("/a"));
  before = finished();
  control->GoForward();
  ASSERT_TRUE(pump_until([&] { return finished() > before; }));
  EXPECT_EQ(control->LocationURL(), server.url("/b"));
}

TEST_F(BrowserControlTest, RefreshLoadsThePageAgain)
{
  server.add_page("/r", html_page("R"));
  load(server.url("/r"));
  const int before = finished();
  control->Refresh();
  ASSERT_TRUE(pump_until([&] { return finished() > before; }));
  // One hit for the load and one for the refresh, so the page came from the server again and not
  // from a cache.
  EXPECT_EQ(server.hits("/r"), 2);
}

TEST_F(BrowserControlTest, StopEndsALoadThatHangs)
{
  // The server answers only when told; Stop has to end the wait.
  server.hold("/slow");
  // Navigate is called directly, because load() would wait for an end that this request does not
  // reach by itself.
  control->Navigate(server.url("/slow"));
  // Stop must meet a request already under way, so the test waits until the server holds it.
  ASSERT_TRUE(pump_until([&] { return server.held_count() > 0; }));
  control->Stop();
  ASSERT_TRUE(pump_until([&] { return finished() == 1; })) << "Stop left the load running";
  // Released only after the check, so the load cannot have ended by being answered.
  server.release_held();
}

// Whatever is typed, the control neither crashes nor stops working.
TEST_F(BrowserControlTest, BadInputLeavesTheControlWorking)
{
  server.add_page("/ok", html_page("Всё в порядке"));
  // The long input is 1 << 20, or 1048576, characters. A hex escape runs on through every hex
  // digit after it; here \x01 is followed by m, which is not one, so it ends where it should.
  const std::vector<std::string> inputs = {
    "",
    std::string(1 << 20, 'a'),
    "http://exa\x01mple.com/\x7f\x1b[2J\r\n",
    "unknown-scheme:whatever",
    "javascript:",
    "javascript:void(document.title = 'x')",
    "http://",
    "::::",
  };
  for (const auto& input : inputs) {
    control->Navigate(input);
    pump_for(100ms);
  }
  // Ends whatever the last inputs may have left running before load() takes its count.
  control->Stop();
  load(server.url("/ok"));
  EXPECT_EQ(names_at_end.back(), "Всё в порядке");
}

TEST_F(BrowserControlTest, TypedScriptIsNotRunInThePage)
{
  server.add_page("/page", html_page("Своя страница"));
  load(server.url("/page"));
  control->Navigate("javascript:void(document.title = 'подменено')");
  // A fixed wait, since the test is for a change that must not come.
  pump_for(500ms);
  EXPECT_EQ(control->LocationName(), "Своя страница");
  EXPECT_EQ(control->LocationURL(), server.url("/page"));
}

TEST_F(BrowserControlTest, APageWhoseScriptNeverEndsHangsOnlyItself)
{
  // The endless loop starts 100 ms after the script runs, which lets the page finish loading
  // first; the 300 ms of pumping below carries the test past that point.
  server.add_page("/busy", html_page("Занята", "<script>setTimeout(() => { while (true) {} }, 100)</script>"));
  load(server.url("/busy"));
  pump_for(300ms);

  bool tick = false;
  // A 50 ms timer on the program's own main loop. If the busy page blocked that loop, the timer
  // could not fire within the 2 seconds allowed.
  Glib::signal_timeout().connect_once([&] { tick = true; }, 50);
  EXPECT_TRUE(pump_until([&] { return tick; }, 2s)) << "the program's own loop is stuck";

  ControlWindow second;
  BrowserControl* other = second.control;
  server.add_page("/other", html_page("Другая вкладка"));
  bool done = false;
  // Stays true once set, whatever events follow the final one.
  other->signal_progress_change().connect([&](BrowserControl&, int p, int max) { done = done || p >= max; });
  other->Navigate(server.url("/other"));
  ASSERT_TRUE(pump_until([&] { return done; })) << "another control is stuck too";
  EXPECT_EQ(other->LocationName(), "Другая вкладка");
  // The script is still looping here, so Stop must return without waiting for the page.
  control->Stop();
}

}  // namespace

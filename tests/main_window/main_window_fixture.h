#pragma once

#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"
#include "support/loopback_server.h"
#include "support/ui_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A real main window, shown on the test's X server, with a loopback server.
class MainWindowTest : public testing::Test {
protected:
  void SetUp() override
  {
    window = TFMain::create();
    window->show();
  }

  void TearDown() override { window.reset(); }

  BrowserControl& browser(int index) { return *UMainBrowser::WebBrowsers[index]; }
  int active() const { return window->PageControl1->get_current_page(); }

  // Runs `action` on tab `index`'s browser and waits for the load it starts
  // to finish. The end of a load still going when `action` ran (the page
  // it replaces) is not this one's: only an end after a start counts.
  void wait_for_load(int index, const std::function<void(BrowserControl&)>& action)
  {
    bool started = false;
    bool done = false;
    sigc::connection watch = browser(index).signal_progress_change().connect([&](BrowserControl&, int p, int max) {
      started = started || p == 0;
      done = done || (started && p >= max);
    });
    action(browser(index));
    const bool finished = pump_until([&] { return done; });
    watch.disconnect();
    ASSERT_TRUE(finished) << "tab " << index << " never finished loading";
  }

  void load_in(int index, const std::string& address)
  {
    wait_for_load(index, [&](BrowserControl& b) { b.Navigate(address); });
    ASSERT_EQ(browser(index).LocationURL(), address);
  }

  LoopbackServer server;
  std::unique_ptr<TFMain> window;
};

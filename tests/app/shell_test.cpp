#include "about/tfoprigramme.h"
#include "app/shell.h"
#include "browser_control/engine.h"
#include "browser_control/testing.h"
#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"
#include "support/loopback_server.h"
#include "support/ui_helpers.h"

#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <fstream>
#include <linux/capability.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace {

struct Escaping {
  const char* what;
  std::function<void()> thrower;
  const char* shown;
};

class ErrorBox : public testing::TestWithParam<Escaping> {};

TEST_P(ErrorBox, ShowsWhatEscapesAHandlerAndTheLoopGoesOn)
{
  DialogAnswerer answerer;
  bool later_ran = false;
  Glib::signal_idle().connect_once(GetParam().thrower);
  Glib::signal_timeout().connect_once([&] { later_ran = true; }, 50);
  ASSERT_TRUE(pump_until([&] { return later_ran && !answerer.answered().empty(); }));
  pump_for(100ms);

  ASSERT_EQ(answerer.answered().size(), 1u);
  const AnsweredDialog& box = answerer.answered()[0];
  EXPECT_EQ(box.text, GetParam().shown);
  EXPECT_EQ(box.title, "Тальвира");
  EXPECT_TRUE(box.error_icon);
  EXPECT_TRUE(box.modal);
  EXPECT_EQ(box.buttons, std::vector<std::string>{"ОК"});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ErrorBox,
    testing::Values(
        Escaping{"standard", [] { throw std::runtime_error("Сбой в обработчике"); }, "Сбой в обработчике"},
        Escaping{"library", [] { throw Glib::FileError(Glib::FileError::NO_SUCH_ENTITY, "Нет файла"); },
                 "Нет файла"},
        Escaping{"foreign", [] { throw 42; }, ""}),
    [](const testing::TestParamInfo<Escaping>& info) { return std::string(info.param.what); });

TEST(ErrorBoxInTheMainWindow, AFailingCommandIsShownAndTheWindowGoesOn)
{
  auto window = TFMain::create();
  window->show();
  window->MNewList->signal_activate().connect([] { throw std::runtime_error("Команда не удалась"); });
  DialogAnswerer answerer;
  window->MNewList->activate();
  ASSERT_TRUE(pump_until([&] { return !answerer.answered().empty(); }));
  EXPECT_EQ(answerer.answered()[0].text, "Команда не удалась");
  window->MNewListClick();
  EXPECT_EQ(UMainBrowser::TabsCreated, 3) << "the window keeps working after the error";
}

// The whole program: closing the main window ends the loop and the process
// returns 0, even with another window of the program still open.
TEST(Shell, ExitEndsTheProgramWithStatusZeroWhileOtherWindowsAreOpen)
{
  Gtk::Window* other = nullptr;
  bool main_shown = false;
  const int status = run_program([&](TFMain& window) {
    other = new Gtk::Window;
    other->set_title("другое окно");
    other->show();
    Glib::signal_timeout().connect_once([&window, &main_shown] {
      main_shown = window.get_visible();
      window.MExidClick();
    }, 500);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(main_shown);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->get_visible());
  delete other;
}

// The About window is made once the loop runs, hidden, for the main window,
// by the time the first call at input's priority runs.
TEST(Shell, TheAboutWindowIsMadeHiddenForTheMainWindowOnceTheLoopRuns)
{
  bool made_in_time = false, transient = false, kept = false;
  const int status = run_program([&](TFMain& window) {
    Glib::signal_idle().connect_once([&] {
      made_in_time = FOPrigramme != nullptr;
      transient = made_in_time && FOPrigramme->get_transient_for() == &window;
      kept = made_in_time && !FOPrigramme->get_visible();
      window.MExidClick();
    }, Glib::PRIORITY_DEFAULT);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(made_in_time);
  EXPECT_TRUE(transient);
  EXPECT_TRUE(kept) << "made hidden";
  EXPECT_EQ(FOPrigramme, nullptr) << "gone with the program";
}

// The benchmarks' start-up: their page is the first tab's only load.
TEST(Shell, AFirstAddressReplacesTheHomePageInTheFirstTab)
{
  LoopbackServer server;
  server.add_page("/first.html", html_page("Первая"));
  const std::string first = server.url("/first.html");
  std::string loaded, shown;
  int tabs = 0, waited = 0;
  const int status = run_program(
      [&](TFMain& window) {
        Glib::signal_timeout().connect([&] {
          if (UMainBrowser::WebBrowsers[0]->LocationName() != "Первая" && ++waited < 500)
            return true;
          loaded = UMainBrowser::WebBrowsers[0]->LocationURL();
          shown = window.ComboBoxAdres->get_entry_text();
          tabs = UMainBrowser::TabsCreated;
          window.MExidClick();
          return false;
        }, 20);
      },
      first);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(loaded, first);
  EXPECT_EQ(shown, first);
  EXPECT_EQ(tabs, 1);
  EXPECT_EQ(server.hits("/first.html"), 1);
}

TEST(Shell, AFailingStartUpIsShownAndTheProgramStillReturnsZero)
{
  DialogAnswerer answerer;
  const int status = run_program([](TFMain&) { throw std::runtime_error("Сбой при запуске"); });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(answerer.answered().size(), 1u);
  EXPECT_EQ(answerer.answered()[0].text, "Сбой при запуске");
  EXPECT_TRUE(answerer.answered()[0].error_icon);
}

// The engine's own words in its pages, as a page's button without a label of
// its own says «Отправить»: the page process too speaks the engine's Russian,
// also where the desktop's locale is not there to be had.
TEST(Shell, ThePagesGetTheEnginesRussianWordsWhateverTheLocale)
{
  LoopbackServer server;
  const std::string style = " style='font: 16px monospace; padding: 0; border: 0'";
  server.add_page("/form.html", html_page("Форма", "<input id=plain type=submit" + style + "><input id=russian type=button"
                                                   " value='Отправить'" + style + ">"));
  std::string plain, russian;
  // A Russian desktop's setting on a system that has no such locale built.
  const std::string lang = g_getenv("LANG") ? g_getenv("LANG") : "";
  g_setenv("LANG", "ru_RU.UTF-8-unbuilt", TRUE);
  const int status = run_program(
      [&](TFMain& window) {
        Glib::signal_timeout().connect([&] {
          if (UMainBrowser::WebBrowsers[0]->LocationName() != "Форма")
            return true;
          WebKitWebView* view = browser_testing::view_of(*UMainBrowser::WebBrowsers[0]);
          plain = browser_testing::run_script(view, "String(document.getElementById('plain').offsetWidth)");
          russian = browser_testing::run_script(view, "String(document.getElementById('russian').offsetWidth)");
          window.MExidClick();
          return false;
        }, 20);
      },
      server.url("/form.html"));
  g_setenv("LANG", lang.c_str(), TRUE);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(plain, russian) << "the button without a label says something else than «Отправить»";
}

// The process's effective capabilities, as the kernel reports them.
std::string effective_capabilities(pid_t pid)
{
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("CapEff:", 0) == 0)
      return line.substr(line.find_first_not_of(" \t", 7));
  return "?";
}

// Run as root (as the tests are in CI) this is where it counts; run as a
// user, there is nothing to give up and it holds all the same.
TEST(Shell, StartedByRootTheProgramKeepsNoCapabilityAndItsWebProcessesOnlyTheSandboxs)
{
  LoopbackServer server;
  server.add_page("/page.html", html_page("Страница"));
  std::vector<std::string> web_capabilities;
  std::string own;
  run_program(
      [&](TFMain& window) {
        Glib::signal_timeout().connect([&] {
          if (UMainBrowser::WebBrowsers[0]->LocationName() != "Страница")
            return true;
          own = effective_capabilities(getpid());
          for (pid_t pid : browser_testing::web_processes_with_thread())
            web_capabilities.push_back(effective_capabilities(pid));
          window.MExidClick();
          return false;
        }, 20);
      },
      server.url("/page.html"));
  EXPECT_EQ(own, "0000000000000000");
  ASSERT_FALSE(web_capabilities.empty()) << "no web process found";
  // Under root the sandbox keeps what it needed to build itself (it makes no
  // user namespace for root); nothing else reaches the page's process.
  const unsigned long long sandbox_needs = (1ull << CAP_SYS_ADMIN) | (1ull << CAP_SYS_CHROOT) |
                                           (1ull << CAP_NET_ADMIN) | (1ull << CAP_SETUID) |
                                           (1ull << CAP_SETGID) | (1ull << CAP_SYS_PTRACE);
  for (const std::string& caps : web_capabilities)
    EXPECT_EQ(std::stoull(caps, nullptr, 16) & ~sandbox_needs, 0u) << caps;
  // The check that keeps the engine from a sandbox that cannot start agrees
  // with the engine, capabilities given up and all.
  EXPECT_TRUE(engine::check_sandbox_again());
}

}  // namespace


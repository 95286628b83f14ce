#include "about/tfoprigramme.h"
#include "app/shell.h"
#include "engine/core/engine.h"
#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"
#include "support/child_run.h"
#include "support/engine_testing.h"
#include "support/loopback_server.h"
#include "support/ui_helpers.h"

#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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
  if (child_run::ran_as_ordinary_user())
    return;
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
  if (child_run::ran_as_ordinary_user())
    return;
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
  if (child_run::ran_as_ordinary_user())
    return;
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
  if (child_run::ran_as_ordinary_user())
    return;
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
  if (child_run::ran_as_ordinary_user())
    return;
  LoopbackServer server;
  const std::string style = " style='font: 16px monospace; padding: 0; border: 0'";
  server.add_page("/form.html", html_page("Форма", "<input id=plain type=submit" + style + "><input id=russian type=button"
                                                   " value='Отправить'" + style + ">"));
  std::string plain, russian;
  int waited = 0;
  // A Russian desktop's setting on a system that has no such locale built.
  const std::string lang = g_getenv("LANG") ? g_getenv("LANG") : "";
  g_setenv("LANG", "ru_RU.UTF-8-unbuilt", TRUE);
  const int status = run_program(
      [&](TFMain& window) {
        Glib::signal_timeout().connect([&] {
          if (UMainBrowser::WebBrowsers[0]->LocationName() != "Форма" && ++waited < 500)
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
  EXPECT_FALSE(plain.empty()) << "the page did not load";
  EXPECT_EQ(plain, russian) << "the button without a label says something else than «Отправить»";
}

// The engine's checks of a form's fields speak Russian, where its own
// catalogue has only English for them.
TEST(Shell, TheEnginesFormChecksSpeakRussian)
{
  if (child_run::ran_as_ordinary_user())
    return;
  struct Field {
    const char* html;
    const char* message;
  };
  const std::vector<Field> fields = {
    {"<input required>", "Заполните это поле."},
    {"<input type=checkbox required>", "Отметьте этот флажок."},
    {"<input type=file required>", "Выберите файл."},
    {"<input type=email value=not-an-address>", "Введите адрес электронной почты."},
    {"<input type=url value=not-an-address>", "Введите адрес (URL)."},
    {"<input type=number min=5 value=3>", "Значение должно быть не меньше 5."},
    {"<input type=number max=5 value=7>", "Значение должно быть не больше 5."},
    {"<input pattern='[0-9]+' value=abc>", "Введите данные в требуемом формате."},
  };
  std::string body = "<form>";
  for (const Field& field : fields)
    body += field.html;
  body += "</form>";
  LoopbackServer server;
  server.add_page("/form.html", html_page("Проверка", body));
  std::string said;
  int waited = 0;
  const int status = run_program(
      [&](TFMain& window) {
        Glib::signal_timeout().connect([&] {
          if (UMainBrowser::WebBrowsers[0]->LocationName() != "Проверка" && ++waited < 500)
            return true;
          said = browser_testing::run_script(browser_testing::view_of(*UMainBrowser::WebBrowsers[0]),
                                             "Array.from(document.forms[0].elements)"
                                             ".map(e => e.validationMessage).join('\\n')");
          window.MExidClick();
          return false;
        }, 20);
      },
      server.url("/form.html"));
  EXPECT_EQ(status, 0);
  std::vector<std::string> messages;
  for (size_t start = 0; start <= said.size();) {
    const size_t end = std::min(said.find('\n', start), said.size());
    messages.push_back(said.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(messages.size(), fields.size()) << said;
  for (size_t i = 0; i < fields.size(); ++i)
    EXPECT_EQ(messages[i], fields[i].message) << fields[i].html;
}

// A field of the process's status ("CapEff", say), as the kernel reports it.
std::string status_field(pid_t pid, const std::string& field)
{
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0)
      return line.substr(line.find_first_not_of(" \t", field.size() + 1));
  return "?";
}

// Every process below `ancestor`, by name; the engine starts its web
// processes through the sandbox, a generation further down.
std::vector<std::pair<pid_t, std::string>> descendants(pid_t ancestor)
{
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, std::string> name;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string id = entry.path().filename();
    if (id.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
      continue;
    const pid_t pid = std::stoi(id);
    name[pid] = line.substr(line.find('(') + 1, line.rfind(')') - line.find('(') - 1);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parent[pid] = ppid;
  }
  std::vector<std::pair<pid_t, std::string>> found;
  for (const auto& [pid, ppid] : parent) {
    for (pid_t up = ppid; up > 1; up = parent.count(up) ? parent[up] : 0)
      if (up == ancestor) {
        found.emplace_back(pid, name[pid]);
        break;
      }
  }
  return found;
}

// A browser does not browse as root: started by root, the program says why
// in its error box and ends, with nothing of the engine started. It runs in
// a fresh process, where no other test has started the engine already.
TEST(Shell, StartedByRootTheProgramRefusesBeforeAnythingOfTheEngineStarts)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "the refusal shows only when run as root";
  if (!child_run::inside()) {
    const child_run::Outcome run = child_run::current_test(nullptr);
    EXPECT_TRUE(run.passed()) << run.output;
    return;
  }
  DialogAnswerer answerer;
  bool window_made = false;
  const int status = run_program([&](TFMain& window) {
    window_made = true;
    Glib::signal_timeout().connect_once([&window] { window.MExidClick(); }, 500);
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(window_made);
  // No web or network process, no sandbox check, no context (it makes its
  // data folder first thing).
  for (const auto& [pid, name] : descendants(getpid()))
    ADD_FAILURE() << "the program started " << name << " (" << pid << ")";
  const std::string data = std::string(g_get_user_data_dir()) + "/talvira";
  EXPECT_FALSE(g_file_test(data.c_str(), G_FILE_TEST_EXISTS)) << "the engine's context was made";
  ASSERT_EQ(answerer.answered().size(), 1u);
  const AnsweredDialog& box = answerer.answered()[0];
  EXPECT_EQ(box.text,
            "Тальвира не запускается от имени root: страницы из интернета получили бы права "
            "администратора этого компьютера. Запустите браузер от имени обычного пользователя.");
  EXPECT_EQ(box.title, "Тальвира");
  EXPECT_TRUE(box.error_icon);
}

// An ordinary user can still hold capabilities: run as root, this runs as
// the ordinary user with one ambient capability, which every program the
// browser starts would inherit. Run as a user with none, it holds all the same.
TEST(Shell, TheProgramAndEveryEngineProcessHoldNoCapability)
{
  if (child_run::ran_as_ordinary_user({"--inh-caps=+net_raw", "--ambient-caps=+net_raw"}))
    return;
  LoopbackServer server;
  server.add_page("/page.html", html_page("Страница"));
  std::vector<std::string> engine_capabilities;
  std::string own;
  bool loaded = false;
  size_t web_processes = 0;
  int waited = 0;
  run_program(
      [&](TFMain& window) {
        Glib::signal_timeout().connect([&] {
          if (UMainBrowser::WebBrowsers[0]->LocationName() != "Страница" && ++waited < 1000)
            return true;
          loaded = waited < 1000;
          own = status_field(getpid(), "CapEff") + " " + status_field(getpid(), "CapAmb");
          web_processes = browser_testing::web_processes_with_thread().size();
          for (const auto& [pid, name] : descendants(getpid()))
            engine_capabilities.push_back(name + " " + status_field(pid, "CapEff") + " " +
                                          status_field(pid, "CapAmb"));
          window.MExidClick();
          return false;
        }, 20);
      },
      server.url("/page.html"));
  EXPECT_TRUE(loaded) << "the page never loaded";
  EXPECT_EQ(own, "0000000000000000 0000000000000000");
  EXPECT_GT(web_processes, 0u) << "no web process found";
  ASSERT_FALSE(engine_capabilities.empty()) << "no engine process found";
  for (const std::string& caps : engine_capabilities)
    EXPECT_NE(caps.find(" 0000000000000000 0000000000000000"), std::string::npos) << caps;
  // The check that keeps the engine from a sandbox that cannot start agrees
  // with the engine, capabilities given up and all.
  EXPECT_TRUE(engine::check_sandbox_again());
}

}  // namespace


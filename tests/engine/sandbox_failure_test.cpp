// Machines where the web-process sandbox cannot start: a container that
// forbids new namespaces, a kernel that forbids them to users. The engine
// aborts the program when its sandbox will not start; the tab shows why
// instead, and every other part of the program goes on.
//
// The sandbox program is replaced, in a mount namespace of this test's own,
// by a script that fails the way bubblewrap does there. That takes root; the
// tests skip without it.
#include "engine/duties_test_support.h"
#include "engine/core/engine.h"
#include "prompts/unavailable_page.h"

#include <gtkmm/label.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* bubblewrap = "/usr/bin/bwrap";

// A folder of this test's own for the stand-in script.
std::string scratch()
{
  static const std::string folder = [] {
    char name[] = "/tmp/talvira-sandbox-XXXXXX";
    return std::string(mkdtemp(name));
  }();
  return folder;
}

void write_script(const std::string& path, const std::string& body)
{
  std::ofstream(path) << "#!/bin/sh\n" << body;
  chmod(path.c_str(), 0755);
}

int threads_of(pid_t pid)
{
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0)
      return std::atoi(line.c_str() + 8);
  return 0;
}

// What the tab shows in place of a page, if anything.
struct Unavailable {
  bool shown = false;
  std::string address;
};

class SandboxFailure : public DutiesTest {
protected:
  static void SetUpTestSuite()
  {
    if (geteuid() != 0)
      return;
    // The engine starts its processes from this thread, so they see the
    // mounts this thread sees.
    own_mounts = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }

  static void TearDownTestSuite()
  {
    if (own_mounts)
      std::filesystem::remove_all(scratch());
  }

  void SetUp() override
  {
    if (!own_mounts)
      GTEST_SKIP() << "needs root, to put a failing sandbox in place of the real one";
    DutiesTest::SetUp();
  }

  void TearDown() override
  {
    if (own_mounts)
      stand_in_gone();
  }

  // `script` answers every start of the sandbox program until stand_in_gone().
  void stand_in(const std::string& script)
  {
    const std::string path = scratch() + "/bwrap";
    write_script(path, script);
    ASSERT_EQ(mount(path.c_str(), bubblewrap, nullptr, MS_BIND, nullptr), 0);
  }
  void stand_in_gone() { umount2(bubblewrap, MNT_DETACH); }

  Unavailable unavailable() const
  {
    Unavailable seen;
    auto* page = find_named<Gtk::Box>(*control, "UnavailablePage");
    seen.shown = page && page->is_visible();
    if (auto* address = seen.shown ? find_named<Gtk::Label>(*page, "UnavailableAddress") : nullptr)
      seen.address = address->get_text();
    return seen;
  }

  static bool own_mounts;
};

bool SandboxFailure::own_mounts = false;

TEST_F(SandboxFailure, NoSandboxMeansOurPageAndTheRestGoesOn)
{
  stand_in("echo 'bwrap: No permissions to create new namespace' >&2\nexit 1\n");
  ASSERT_FALSE(engine::check_sandbox_again());
  server.add_page("/news", html_page("Новости", "<p>Сегодня"));
  const int before = finished;
  control->Navigate(server.url("/news"));

  ASSERT_TRUE(pump_until([&] { return finished > before; })) << "the load the user started ends";
  EXPECT_TRUE(unavailable().shown);
  EXPECT_EQ(unavailable().address, server.url("/news"));
  EXPECT_EQ(control->LocationURL(), server.url("/news")) << "what the user asked for stays";
  EXPECT_EQ(control->LocationName(), UnavailablePage::title);
  EXPECT_EQ(server.hits("/news"), 0);

  // Trying again while the sandbox still fails changes nothing.
  Gtk::Button* again = find_button(*control, "Попробовать снова");
  ASSERT_NE(again, nullptr);
  again->clicked();
  pump_for(500ms);
  EXPECT_TRUE(unavailable().shown);

  // Once it works, the same button shows the page.
  stand_in_gone();
  find_button(*control, "Попробовать снова")->clicked();
  ASSERT_TRUE(wait_for_title("Новости"));
  EXPECT_FALSE(unavailable().shown);
  EXPECT_EQ(control->LocationURL(), server.url("/news"));
}

// A web process that dies again before even the crash page could show:
// trying once more would only start the next one to fail, without end.
TEST_F(DutiesTest, AWebProcessDyingAgainBeforeTheCrashPageEndsInOurPage)
{
  server.add_page("/news", html_page("Новости", "<p>Сегодня"));
  load(server.url("/news"));
  const std::vector<pid_t> first = browser_testing::web_processes_with_thread();
  ASSERT_FALSE(first.empty());
  for (pid_t pid : first)
    kill(pid, SIGKILL);
  // The crash page's new process dies too, as soon as it is there.
  std::vector<pid_t> second;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (second.empty() && std::chrono::steady_clock::now() < until) {
    while (Glib::MainContext::get_default()->iteration(false)) {
    }
    // Once it runs threads it has told the engine who it is; a process
    // that dies before that takes the engine down with it.
    for (pid_t pid : browser_testing::web_processes_with_thread())
      if (std::find(first.begin(), first.end(), pid) == first.end() && threads_of(pid) >= 3)
        second.push_back(pid);
  }
  ASSERT_FALSE(second.empty()) << "the crash page got a new web process";
  for (pid_t pid : second)
    kill(pid, SIGKILL);

  ASSERT_TRUE(pump_until([&] { return find_named<Gtk::Box>(*control, "UnavailablePage") != nullptr; }));
  pump_for(1s);
  EXPECT_EQ(browser_testing::web_processes_with_thread().size(), 0u) << "no third try";
  EXPECT_EQ(control->LocationURL(), server.url("/news"));

  // The user's reload starts afresh.
  control->Refresh();
  ASSERT_TRUE(wait_for_title("Новости"));
}

}  // namespace

#include "support/child_run.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace child_run {

namespace {

constexpr const char* inside_variable = "TALVIRA_TEST_CHILD_RUN";
constexpr std::chrono::seconds limit{240};

std::string this_program()
{
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

std::string current_test_name()
{
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
}

// A folder of the child's own, handed to its user.
bool make_folder(const std::string& path, const passwd* owner)
{
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0)
    return false;
  return !owner || chown(path.c_str(), owner->pw_uid, owner->pw_gid) == 0;
}

// A copy of `from` that belongs to `owner`.
bool copy_for(const std::string& from, const std::string& to, mode_t mode, const passwd* owner)
{
  std::ifstream in(from, std::ios::binary);
  if (!in)
    return false;
  {
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    if (!out)
      return false;
  }
  return chmod(to.c_str(), mode) == 0 && chown(to.c_str(), owner->pw_uid, owner->pw_gid) == 0;
}

// Runs the child to its end, or kills it with all it started once `limit`
// passes. Its output goes to a file: a daemon it leaves behind may hold a
// pipe open long after it has ended.
void run_child(char** argv, char** env, const std::string& folder, Outcome& outcome)
{
  const std::string log = folder + "/output";
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  GPid pid = 0;
  GError* error = nullptr;
  const bool started = out >= 0 &&
      g_spawn_async_with_fds(folder.c_str(), argv, env,
                             GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                             [](gpointer) { setpgid(0, 0); }, nullptr, &pid, -1, out, out, &error);
  if (out >= 0)
    close(out);
  if (!started) {
    outcome.output = std::string("could not start the child: ") + (error ? error->message : "");
    if (error)
      g_error_free(error);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    g_usleep(10000);
  }
  outcome.status = status;
  std::ifstream in(log);
  outcome.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (status == -1)
    outcome.output += "\n(killed: still running after " + std::to_string(limit.count()) + " s)";
}

}  // namespace

bool Outcome::passed() const
{
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         output.find("[  PASSED  ] 1 test.") != std::string::npos;
}

bool inside()
{
  return g_getenv(inside_variable) != nullptr;
}

Outcome current_test(const char* user, const std::vector<std::string>& setpriv_options)
{
  Outcome outcome;
  const passwd* owner = nullptr;
  if (user) {
    owner = getpwnam(user);
    if (!owner) {
      outcome.no_user = std::string("no user ") + user + " to run the program as: run scripts/setup.sh as root";
      return outcome;
    }
  }
  gchar* made = g_dir_make_tmp("talvira-child-XXXXXX", nullptr);
  if (!made) {
    outcome.output = "no temporary folder";
    return outcome;
  }
  const std::string folder = made;
  g_free(made);

  gchar** env = g_get_environ();
  const std::pair<const char*, std::string> folders[] = {
      {"HOME", folder + "/home"},          {"XDG_CONFIG_HOME", folder + "/config"},
      {"XDG_DATA_HOME", folder + "/data"}, {"XDG_CACHE_HOME", folder + "/cache"},
      {"XDG_RUNTIME_DIR", folder + "/runtime"}};
  bool ready = make_folder(folder, owner);
  for (const auto& [name, path] : folders) {
    ready = ready && make_folder(path, owner);
    env = g_environ_setenv(env, name, path.c_str(), TRUE);
  }
  std::string program = this_program();
  if (owner) {
    // Another user cannot read our X cookie, and may not reach our build
    // folder (under /root, say).
    const char* cookie = g_getenv("XAUTHORITY");
    if (cookie && *cookie) {
      const std::string own_cookie = folder + "/Xauthority";
      ready = ready && copy_for(cookie, own_cookie, 0600, owner);
      env = g_environ_setenv(env, "XAUTHORITY", own_cookie.c_str(), TRUE);
    }
    const std::string own_program = folder + "/" + std::filesystem::path(program).filename().string();
    ready = ready && copy_for(program, own_program, 0755, owner);
    program = own_program;
    env = g_environ_setenv(env, "USER", owner->pw_name, TRUE);
    env = g_environ_setenv(env, "LOGNAME", owner->pw_name, TRUE);
  }
  env = g_environ_setenv(env, inside_variable, "1", TRUE);

  std::vector<std::string> args;
  if (owner) {
    args = {"setpriv", std::string("--reuid=") + owner->pw_name, std::string("--regid=") + owner->pw_name,
            "--init-groups"};
    args.insert(args.end(), setpriv_options.begin(), setpriv_options.end());
    args.push_back("--");
  }
  const std::string filter = "--gtest_filter=" + current_test_name();
  args.insert(args.end(), {"dbus-run-session", "--", program, filter});
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  if (ready)
    run_child(argv.data(), env, folder, outcome);
  else
    outcome.output = "could not prepare the child's folder " + folder;
  g_strfreev(env);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return outcome;
}

bool ran_as_ordinary_user(const std::vector<std::string>& setpriv_options)
{
  if (geteuid() != 0)
    return false;
  const Outcome run = current_test(ordinary_user, setpriv_options);
  if (!run.no_user.empty()) {
    [&] { GTEST_SKIP() << run.no_user; }();
    return true;
  }
  EXPECT_TRUE(run.passed()) << "run as " << ordinary_user << ":\n" << run.output;
  return true;
}

}  // namespace child_run

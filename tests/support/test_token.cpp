#include "support/test_token.h"

#include "support/test_authority.h"
#include "base/owned.h"

#include <glib/gstdio.h>

#include <cstdlib>
#include <fstream>

#include <sys/mount.h>

namespace {

// Where p11-kit reads the modules the system registers, and the module
// softhsm2 installs.
constexpr const char* system_module_configs = "/usr/share/p11-kit/modules";
constexpr const char* softhsm_module = "/usr/lib/softhsm/libsofthsm2.so";

struct Folder {
  std::string path;
  ~Folder()
  {
    if (!path.empty())
      run_tool("rm -rf " + path);
  }
};

Folder& folder()
{
  static Folder held;
  return held;
}

std::string& failure_text()
{
  static std::string text;
  return text;
}

std::string quoted(const std::string& text)
{
  return owned::take(g_shell_quote(text.c_str()));
}

}  // namespace

bool TestTokens::register_in_this_process()
{
  folder().path = owned::take(g_dir_make_tmp("talvira-tokens-XXXXXX", nullptr));
  const std::string modules = folder().path + "/modules", tokens = folder().path + "/tokens";
  const std::string config = folder().path + "/softhsm2.conf";
  g_mkdir(modules.c_str(), 0700);
  g_mkdir(tokens.c_str(), 0700);
  std::ofstream(config) << "directories.tokendir = " << tokens << "\nobjectstore.backend = file\nlog.level = ERROR\n";
  std::ofstream(modules + "/softhsm2.module") << "module: " << softhsm_module << "\n";
  if (!g_file_test(softhsm_module, G_FILE_TEST_EXISTS)) {
    failure_text() = std::string("no ") + softhsm_module + ": softhsm2 is not installed (scripts/setup.sh)";
    return false;
  }
  // p11-kit reads no user's list for a program run as root, as the tests
  // may be: the system's list it is, in our namespace only.
  if (mount(modules.c_str(), system_module_configs, nullptr, MS_BIND, nullptr) != 0) {
    failure_text() = std::string("cannot put the module list over ") + system_module_configs + ": " + g_strerror(errno);
    return false;
  }
  // Before main(), with no threads yet; the engine's processes inherit it.
  setenv("SOFTHSM2_CONF", config.c_str(), 1);
  return true;
}

const std::string& TestTokens::failure()
{
  return failure_text();
}

void TestTokens::add(const std::string& label, const std::string& pin, const std::string& pem_file)
{
  run_tool("softhsm2-util --init-token --free --label " + quoted(label) + " --pin " + pin + " --so-pin " + pin);
  const std::string token = "pkcs11:token=" + owned::take(g_uri_escape_string(label.c_str(), nullptr, false));
  // The key and the certificate pair by their CKA_ID; the key is private,
  // out of sight until the PIN is given, as on a smart card.
  const std::string write = std::string("p11tool --provider ") + softhsm_module + " --login --set-pin=" + pin +
                            " --write " + quoted(token) + " --label " + quoted(label) + " --id 01 ";
  run_tool(write + "--load-privkey " + quoted(pem_file));
  run_tool(write + "--load-certificate " + quoted(pem_file));
}

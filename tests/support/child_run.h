#pragma once

#include <string>
#include <vector>

// Runs the current test again in a fresh process of the same test program:
// an engine nobody has started yet, its own home and XDG folders, its own
// D-Bus session, the same X display; as another user when asked (root only).
namespace child_run {

// The ordinary user scripts/setup.sh makes, for what may not run as root.
constexpr const char* ordinary_user = "talvira";

struct Outcome {
  std::string no_user;  // why it did not run: the user asked for is missing
  int status = -1;      // the wait status; -1 when it did not start or was killed
  std::string output;   // what it wrote, standard output and error together
  // Exited with 0 after passing its one test (not skipping it).
  bool passed() const;
};

// True in the child such a run starts.
bool inside();

// `user` null: the same user. `setpriv_options` go to setpriv before the
// user is switched (capabilities, say).
Outcome current_test(const char* user, const std::vector<std::string>& setpriv_options = {});

// The program refuses root. Run as root (as in CI), a test of the whole
// program calls this first: it runs again as the ordinary user, its outcome
// counts for this test (skipped when that user is missing), and this returns
// true. Run by anyone else, it returns false and the test goes on itself.
bool ran_as_ordinary_user(const std::vector<std::string>& setpriv_options = {});

}  // namespace child_run

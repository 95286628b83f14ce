/*
 * Checks that accelerated compositing is chosen for a machine with a GPU render node unless
 * software drawing is forced. A table describes machines as lists of device names; each is built
 * as a temporary folder, read by probe_graphics, and judged by use_accelerated_compositing. The
 * last test compares the choice for the real machine with the policy in the shared WebKit
 * settings.
 */
#include "browser_control/engine.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A stand-in for /dev/dri holding the given node names.
class DriFolder {
public:
  explicit DriFolder(const std::vector<std::string>& nodes)
  {
    // GLib replaces the six X with a unique ending. The returned string must be freed, so it is
    // copied to path_ first.
    char* made = g_dir_make_tmp("talvira-dri-XXXXXX", nullptr);
    path_ = made;
    g_free(made);
    for (const auto& node : nodes)
      g_file_set_contents((path_ + "/" + node).c_str(), "", 0, nullptr);
    nodes_ = nodes;
  }
  // A folder can be removed only when it is empty, so the files go first, by the names kept in
  // nodes_.
  ~DriFolder()
  {
    for (const auto& node : nodes_)
      g_remove((path_ + "/" + node).c_str());
    g_rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

private:
  std::string path_;
  std::vector<std::string> nodes_;
};

struct Machine {
  // Also the ending of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* what;
  std::vector<std::string> nodes;
  const char* software_gl;  // LIBGL_ALWAYS_SOFTWARE, or null
  bool composite;
};

class CompositingChoice : public testing::TestWithParam<Machine> {};

TEST_P(CompositingChoice, FollowsTheGpuAndTheSoftwareSwitch)
{
  const Machine& m = GetParam();
  DriFolder dri(m.nodes);
  EXPECT_EQ(engine::use_accelerated_compositing(engine::probe_graphics(dri.path(), m.software_gl)), m.composite);
}

// "card0" alone is no GPU for this purpose, while "renderD129" without "renderD128" is one, so the
// number is not fixed. The switch counts as on for "1" and "true", and as off for "0", an empty
// value or null.
INSTANTIATE_TEST_SUITE_P(
    Machines, CompositingChoice,
    testing::Values(
        Machine{"EmptyDriFolder", {}, nullptr, false},
        Machine{"DisplayOnlyNoRenderNode", {"card0"}, nullptr, false},
        Machine{"Gpu", {"card0", "renderD128"}, nullptr, true},
        Machine{"SecondGpuOnly", {"card1", "renderD129"}, nullptr, true},
        Machine{"GpuButSoftwareForced", {"card0", "renderD128"}, "1", false},
        Machine{"GpuSoftwareForcedByWord", {"renderD128"}, "true", false},
        Machine{"GpuSoftwareSwitchOff", {"renderD128"}, "0", true},
        Machine{"GpuSoftwareSwitchEmpty", {"renderD128"}, "", true},
        Machine{"SoftwareForcedNoGpu", {}, "1", false}),
    [](const testing::TestParamInfo<Machine>& info) { return std::string(info.param.what); });

TEST(CompositingChoice, AMissingFolderMeansNoGpu)
{
  EXPECT_FALSE(engine::probe_graphics("/nonexistent/dri", nullptr).gpu_render_node);
}

// The views' shared settings carry the choice made for this machine.
TEST(CompositingChoice, TheSharedSettingsFollowThisMachine)
{
  const bool composite = engine::use_accelerated_compositing(engine::probe_graphics());
  const auto policy = webkit_settings_get_hardware_acceleration_policy(engine::settings());
  // With compositing, either of WebKit's other policies is accepted; without it, the policy must
  // be exactly "never".
  if (composite)
    EXPECT_NE(policy, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  else
    EXPECT_EQ(policy, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace

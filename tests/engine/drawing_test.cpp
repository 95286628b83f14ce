/*
 * Checks how the way of drawing follows from a folder of device nodes and a software switch, and
 * how it reaches the engine's settings. The first cases run probe and then choose on made-up
 * machines, so their results do not depend on the hardware. The last two compare a real tab's
 * settings, and those for full screen, with what was chosen for the machine running the test.
 */
#include "engine/core/drawing.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "support/control_window.h"
#include "support/engine_testing.h"
#include "base/owned.h"

#include <string>
#include <vector>

namespace {

using drawing::Drawing;

// A stand-in for /dev/dri holding the given node names.
class DriFolder {
public:
  // The names are kept as well as created, because the destructor must remove the same files
  // again.
  explicit DriFolder(const std::vector<std::string>& nodes) : nodes_(nodes)
  {
    path_ = owned::take(g_dir_make_tmp("talvira-dri-XXXXXX", nullptr));
    for (const auto& node : nodes)
      g_file_set_contents((path_ + "/" + node).c_str(), "", 0, nullptr);
  }
  ~DriFolder()
  {
    for (const auto& node : nodes_)
      g_remove((path_ + "/" + node).c_str());
    // A folder can be removed only once it is empty, so the files go first.
    g_rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

private:
  std::string path_;
  std::vector<std::string> nodes_;
};

struct Machine {
  // Becomes the test's name, so it must be unique and hold only letters and digits.
  const char* what;
  std::vector<std::string> nodes;
  const char* software_gl;  // LIBGL_ALWAYS_SOFTWARE, or null
  Drawing drawing;
};

class DrawingChoice : public testing::TestWithParam<Machine> {};

TEST_P(DrawingChoice, FollowsTheGpuAndTheSoftwareSwitch)
{
  const Machine& m = GetParam();
  DriFolder dri(m.nodes);
  EXPECT_EQ(drawing::choose(drawing::probe(dri.path(), m.software_gl)), m.drawing);
}

// A card node alone does not count as a GPU; a render node does, whatever its number. The switch
// forces painting for "1" and "true", while null, "" and "0" leave the GPU in use.
INSTANTIATE_TEST_SUITE_P(
    Machines, DrawingChoice,
    testing::Values(
        Machine{"EmptyDriFolder", {}, nullptr, Drawing::painted},
        Machine{"DisplayOnlyNoRenderNode", {"card0"}, nullptr, Drawing::painted},
        Machine{"Gpu", {"card0", "renderD128"}, nullptr, Drawing::composited},
        Machine{"SecondGpuOnly", {"card1", "renderD129"}, nullptr, Drawing::composited},
        Machine{"GpuButSoftwareForced", {"card0", "renderD128"}, "1", Drawing::painted},
        Machine{"GpuSoftwareForcedByWord", {"renderD128"}, "true", Drawing::painted},
        Machine{"GpuSoftwareSwitchOff", {"renderD128"}, "0", Drawing::composited},
        Machine{"GpuSoftwareSwitchEmpty", {"renderD128"}, "", Drawing::composited},
        Machine{"SoftwareForcedNoGpu", {}, "1", Drawing::painted}),
    [](const testing::TestParamInfo<Machine>& info) { return std::string(info.param.what); });

TEST(DrawingChoice, AMissingFolderMeansNoGpu)
{
  // A folder that cannot be opened gives the same answer as one without render nodes, not a
  // failure.
  EXPECT_FALSE(drawing::probe("/nonexistent/dri", nullptr).gpu_render_node);
}

TEST(DrawingChoice, EachWayHasItsOwnEngineSetting)
{
  EXPECT_EQ(drawing::acceleration_policy(Drawing::composited), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  EXPECT_EQ(drawing::acceleration_policy(Drawing::painted), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// A tab's view draws as chosen for this machine.
TEST(DrawingChoice, ATabsViewCarriesTheChoice)
{
  ControlWindow tab;
  WebKitWebView* view = browser_testing::view_of(*tab.control);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)),
            drawing::acceleration_policy(drawing::chosen()));
}

// Full screen composites either way: with settings of its own only where
// the tabs paint.
TEST(DrawingChoice, FullScreenHasCompositedSettingsOnlyWhereTabsPaint)
{
  // Null stands for "no separate settings needed", since the tabs already composite.
  WebKitSettings* composited = engine::composited_settings();
  if (drawing::chosen() == Drawing::composited) {
    EXPECT_EQ(composited, nullptr);
  } else {
    ASSERT_NE(composited, nullptr);
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(composited),
              WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  }
}

}  // namespace

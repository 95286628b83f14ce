#include "engine/core/drawing.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sched.h>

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
    g_rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

private:
  std::string path_;
  std::vector<std::string> nodes_;
};

constexpr unsigned long long GiB = 1024;

struct Machine {
  const char* what;
  std::vector<std::string> nodes;
  const char* software_gl;  // LIBGL_ALWAYS_SOFTWARE, or null
  unsigned cpus;
  unsigned long long memory_mib;
  Drawing drawing;
  unsigned busy_cpus = 0;
};

class DrawingChoice : public testing::TestWithParam<Machine> {};

TEST_P(DrawingChoice, FollowsTheMachine)
{
  const Machine& m = GetParam();
  DriFolder dri(m.nodes);
  drawing::Machine machine = drawing::probe(dri.path(), m.software_gl);
  machine.cpus = m.cpus;
  machine.memory_mib = m.memory_mib;
  machine.busy_cpus = m.busy_cpus;
  EXPECT_EQ(drawing::choose(machine), m.drawing);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, DrawingChoice,
    testing::Values(
        // A GPU composites whatever the CPUs and memory.
        Machine{"Gpu", {"card0", "renderD128"}, nullptr, 2, 2 * GiB, Drawing::composited},
        Machine{"SecondGpuOnly", {"card1", "renderD129"}, nullptr, 1, 1 * GiB, Drawing::composited},
        Machine{"GpuSoftwareSwitchOff", {"renderD128"}, "0", 2, 4 * GiB, Drawing::composited},
        Machine{"GpuSoftwareSwitchEmpty", {"renderD128"}, "", 2, 4 * GiB, Drawing::composited},
        // Without one, or with software GL forced, the CPUs and memory decide.
        Machine{"NoGpuTwoCpus", {}, nullptr, 2, 16 * GiB, Drawing::painted},
        Machine{"NoGpuThreeCpus", {}, nullptr, 3, 16 * GiB, Drawing::painted},
        Machine{"NoGpuFourCpus", {}, nullptr, 4, 8 * GiB, Drawing::painted},
        Machine{"NoGpuFiveCpus", {}, nullptr, 5, 8 * GiB, Drawing::painted},
        Machine{"NoGpuSixCpus", {}, nullptr, 6, 8 * GiB, Drawing::composited},
        Machine{"NoGpuEightCpus", {}, nullptr, 8, 24 * GiB, Drawing::composited},
        Machine{"NoGpuEightCpusLittleMemory", {}, nullptr, 8, 3 * GiB, Drawing::painted},
        Machine{"NoGpuEightCpusFourGiB", {}, nullptr, 8, 4 * GiB, Drawing::composited},
        Machine{"NoGpuEightCpusFourGiBAsReported", {}, nullptr, 8, 3800, Drawing::composited},
        Machine{"DisplayOnlyNoRenderNode", {"card0"}, nullptr, 2, 8 * GiB, Drawing::painted},
        Machine{"DisplayOnlyManyCpus", {"card0"}, nullptr, 16, 32 * GiB, Drawing::composited},
        Machine{"GpuButSoftwareForcedTwoCpus", {"card0", "renderD128"}, "1", 2, 8 * GiB, Drawing::painted},
        Machine{"GpuSoftwareForcedByWord", {"renderD128"}, "true", 2, 8 * GiB, Drawing::painted},
        Machine{"GpuButSoftwareForcedEightCpus", {"renderD128"}, "1", 8, 8 * GiB, Drawing::composited},
        Machine{"MemoryUnknown", {}, nullptr, 8, 0, Drawing::painted},
        // CPUs other work keeps busy are not spare.
        Machine{"NoGpuEightCpusTwoBusy", {}, nullptr, 8, 8 * GiB, Drawing::composited, 2},
        Machine{"NoGpuEightCpusThreeBusy", {}, nullptr, 8, 8 * GiB, Drawing::painted, 3},
        Machine{"NoGpuMoreBusyThanCpus", {}, nullptr, 8, 8 * GiB, Drawing::painted, 20},
        Machine{"GpuWhateverTheLoad", {"renderD128"}, nullptr, 2, 2 * GiB, Drawing::composited, 20}),
    [](const testing::TestParamInfo<Machine>& info) { return std::string(info.param.what); });

TEST(DrawingChoice, AMissingFolderMeansNoGpu)
{
  EXPECT_FALSE(drawing::probe("/nonexistent/dri", nullptr).gpu_render_node);
}

TEST(DrawingChoice, EachWayHasItsOwnEngineSetting)
{
  EXPECT_EQ(drawing::acceleration_policy(Drawing::composited), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  EXPECT_EQ(drawing::acceleration_policy(Drawing::painted), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// A program held to fewer CPUs (taskset, a container's share) counts only those.
TEST(DrawingChoice, CountsOnlyTheCpusThisProcessMayUse)
{
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all))
    ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned counted = drawing::this_machine().cpus;
  sched_setaffinity(0, sizeof all, &all);
  EXPECT_EQ(counted, 1u);
  EXPECT_EQ(drawing::this_machine().cpus, static_cast<unsigned>(CPU_COUNT(&all)));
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

#include "engine/core/drawing.h"

#include <glib.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

namespace drawing {
namespace {

// Without a GPU the engine composites on llvmpipe, which spreads each frame
// over the CPUs, and paints the layers' tiles on threads of its own. With
// CPUs to spare that outruns painting the whole page on the web process's
// main thread (MotionMark about 3× on eight idle CPUs); with two, or eight
// shared three times over, it falls to a fortieth of it. Between two and eight
// nothing was measured: six keeps to the side that was. CPUs other work
// keeps busy are not ours to spare.
constexpr unsigned software_compositing_cpus = 6;
// A composited tab holds its layers' tiles besides the page, some 100 MiB
// more; below this the memory is worth more than the frames.
constexpr unsigned long long software_compositing_memory_mib = 3584;  // what "4 GiB" machines report

unsigned usable_cpus()
{
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

unsigned long long memory_mib()
{
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  return pages > 0 && page_size > 0 ? static_cast<unsigned long long>(pages) * page_size / (1024 * 1024) : 0;
}

// Runnable tasks besides our own thread, from /proc/stat; none if unreadable.
unsigned runnable_others()
{
  std::ifstream stat("/proc/stat");
  std::string word;
  unsigned long running = 0;
  while (stat >> word) {
    if (word == "procs_running") {
      stat >> running;
      break;
    }
    stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return running > 1 ? static_cast<unsigned>(running - 1) : 0;
}

unsigned busy_cpus()
{
  double load = 0;
  if (getloadavg(&load, 1) != 1)
    return 0;
  return std::min(runnable_others(), static_cast<unsigned>(std::lround(load)));
}

}  // namespace

Machine probe(const std::string& dri_folder, const char* software_gl)
{
  Machine found;
  if (GDir* dir = g_dir_open(dri_folder.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir))
      found.gpu_render_node = found.gpu_render_node || g_str_has_prefix(name, "renderD");
    g_dir_close(dir);
  }
  found.software_gl_forced = software_gl && *software_gl && std::strcmp(software_gl, "0") != 0;
  return found;
}

Machine this_machine()
{
  Machine found = probe("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE"));
  found.cpus = usable_cpus();
  found.memory_mib = memory_mib();
  found.busy_cpus = busy_cpus();
  return found;
}

Drawing choose(const Machine& machine)
{
  if (machine.gpu_render_node && !machine.software_gl_forced)
    return Drawing::composited;
  const unsigned spare = machine.cpus > machine.busy_cpus ? machine.cpus - machine.busy_cpus : 0;
  return spare >= software_compositing_cpus && machine.memory_mib >= software_compositing_memory_mib
             ? Drawing::composited
             : Drawing::painted;
}

WebKitHardwareAccelerationPolicy acceleration_policy(Drawing drawing)
{
  return drawing == Drawing::composited ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                        : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

Drawing chosen()
{
  static const Drawing once = choose(this_machine());
  return once;
}

}  // namespace drawing

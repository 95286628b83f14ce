#include "engine/core/drawing.h"

#include <glib.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace drawing {
namespace {

// Without a GPU the engine composites on llvmpipe, which spreads each frame
// over the CPUs, and paints the layers' tiles on threads of its own. With
// CPUs to spare that outruns painting the whole page on the web process's
// main thread (MotionMark about 3× on eight idle CPUs); with two, or eight
// shared three times over, it falls to a tenth of it. Between two and eight
// nothing was measured: six keeps to the side that was.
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

}  // namespace

Machine probe(const std::string& dri_folder, const char* software_gl, unsigned cpus,
              unsigned long long memory_mib)
{
  Machine found;
  if (GDir* dir = g_dir_open(dri_folder.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir))
      found.gpu_render_node = found.gpu_render_node || g_str_has_prefix(name, "renderD");
    g_dir_close(dir);
  }
  found.software_gl_forced = software_gl && *software_gl && std::strcmp(software_gl, "0") != 0;
  found.cpus = cpus;
  found.memory_mib = memory_mib;
  return found;
}

Machine this_machine()
{
  return probe("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE"), usable_cpus(), memory_mib());
}

Drawing choose(const Machine& machine)
{
  if (machine.gpu_render_node && !machine.software_gl_forced)
    return Drawing::composited;
  return machine.cpus >= software_compositing_cpus && machine.memory_mib >= software_compositing_memory_mib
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

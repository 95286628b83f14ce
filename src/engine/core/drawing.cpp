#include "engine/core/drawing.h"

#include <glib.h>

#include <cstdlib>
#include <cstring>

namespace drawing {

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
  return probe("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE"));
}

// Without a GPU the engine composites on llvmpipe: every frame drawn by GL
// on the CPU, handed to our process in shared memory and drawn again. On
// eight CPUs that kept to 45 frames a second at best and fell apart when
// other work shared the CPUs, while painting kept to 60 and scored 9 to 190
// times as much on MotionMark beside it; on two CPUs painting won too. So
// only a GPU composites; full screen composites either way.
Drawing choose(const Machine& machine)
{
  return machine.gpu_render_node && !machine.software_gl_forced ? Drawing::composited : Drawing::painted;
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

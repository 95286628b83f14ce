#pragma once

#include <webkit2/webkit2.h>

#include <string>

// How pages are drawn: composited by the engine (its layers drawn with GL,
// on the GPU or on the CPU through a software GL renderer) or painted
// straight into one picture on the web process's main thread. The choice
// is made once a run, from the machine's facts, and every view's settings
// carry it.
namespace drawing {

// What the machine offers for drawing pages.
struct Machine {
  bool gpu_render_node = false;     // a renderD* node: a GPU the GL driver can draw on
  bool software_gl_forced = false;  // LIBGL_ALWAYS_SOFTWARE set to anything but 0
};

// Looks in `dri_folder` for render nodes; `software_gl` is the value of
// LIBGL_ALWAYS_SOFTWARE, or null.
Machine probe(const std::string& dri_folder, const char* software_gl);
Machine this_machine();  // /dev/dri and the environment

enum class Drawing { composited, painted };

Drawing choose(const Machine& machine);

// The engine's setting for each way.
WebKitHardwareAccelerationPolicy acceleration_policy(Drawing drawing);

// The way chosen for this machine, found on first need and kept for the run
// (a page that has composited cannot be made to paint again).
Drawing chosen();

}  // namespace drawing

#pragma once

#include <webkit2/webkit2.h>

// The one engine set-up the whole program shares: a web context whose data
// and cache live in the program's own folders, cookies kept between runs,
// the web-process sandbox, the built-in start page, and one settings object
// for every view. Only this folder includes it.
namespace engine {

WebKitWebContext* context();
WebKitSettings* settings();

// A new view on the shared context and settings; floating, as GTK hands out
// widgets.
WebKitWebView* new_view();

// Accelerated compositing pays off on a real GPU; on a software GL renderer
// it costs time and memory for nothing.
bool use_accelerated_compositing(bool has_gpu_render_node, bool software_gl_forced);

}  // namespace engine

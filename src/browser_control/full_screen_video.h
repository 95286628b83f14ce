#pragma once

#include <webkit2/webkit2.h>

// A page full screen (a video, mostly) is drawn with accelerated
// compositing: without it the engine shows a full-screen video's controls
// over black, the picture never drawn.
namespace full_screen_video {

void attach_to_view(WebKitWebView* view);

}  // namespace full_screen_video

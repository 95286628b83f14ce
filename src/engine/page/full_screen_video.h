#pragma once

#include <webkit2/webkit2.h>

struct PageState;

// A page full screen (a video, mostly) is drawn with accelerated
// compositing: without it the engine shows a full-screen video's controls
// over black, the picture never drawn.
namespace full_screen_video {

void attach_to_view(WebKitWebView* view);
// Back to the shared settings once the page is another; leaving full
// screen is too early: the engine's process dies of having compositing
// taken away from a page that has just used it.
void load_changed(PageState& state, WebKitLoadEvent event);

}  // namespace full_screen_video

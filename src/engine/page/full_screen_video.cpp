#include "engine/page/full_screen_video.h"

#include "engine/core/engine.h"
#include "engine/core/page_state.h"

namespace full_screen_video {
namespace {

// The view takes settings that composite for as long as it is full screen;
// where the shared settings composite already, nothing changes.
gboolean on_enter(WebKitWebView* view, gpointer)
{
  if (WebKitSettings* composited = engine::composited_settings())
    webkit_web_view_set_settings(view, composited);
  return FALSE;
}

// Back to the shared settings once the page is another; leaving full
// screen is too early: the engine's process dies of having compositing
// taken away from a page that has just used it.
}  // namespace

void attach_to_view(WebKitWebView* view)
{
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_enter), nullptr);
}

void load_changed(PageState& state, WebKitLoadEvent event)
{
  if (event == WEBKIT_LOAD_COMMITTED && webkit_web_view_get_settings(state.view) != engine::settings())
    webkit_web_view_set_settings(state.view, engine::settings());
}

}  // namespace full_screen_video

#include "engine/core/page_state.h"

#include "engine/security/certificates.h"
#include "engine/blocking/content_blocker.h"
#include "engine/navigation/error_pages.h"
#include "engine/page/full_screen_video.h"
#include "engine/navigation/https_attempt.h"
#include "engine/navigation/network_duties.h"
#include "engine/page/page_duties.h"
#include "engine/tools/chosen_encoding.h"
#include "engine/page/script_dialogs.h"

namespace page_state {
namespace {

constexpr const char* key = "talvira-page-state";

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
  PageState& state = *static_cast<PageState*>(data);
  // The window hears of the load first, as the engine tells it: what the
  // duties do next (an error page, a second try over http) starts loads of
  // their own, which it must hear of after this one.
  state.load_changed.emit(event);
  // The filters follow the site before anything of the page is fetched.
  content_blocker::load_changed(state, event);
  // Then what the load was for: the user's address, over https or not.
  https_attempt::load_changed(state, event);
  network_duties::load_changed(state, event);
  // What the page in the view may do, its hang and its dialogs, go with it.
  page_duties::load_changed(state, event);
  if (event == WEBKIT_LOAD_COMMITTED)
    state.questions.page_gone();
  script_dialogs::load_changed(state, event);
  full_screen_video::load_changed(state, event);
  // Last, what the user chose for the page that is now gone.
  error_pages::load_changed(state, event);
  chosen_encoding::load_changed(state, event);
  // The lock, once the error pages know whether the page is one of ours.
  certificates::load_changed(state, event);
}

}  // namespace

void attach(WebKitWebView* view)
{
  if (find(view))
    return;
  auto* state = new PageState(view);
  g_object_set_data_full(G_OBJECT(view), key, state, [](gpointer p) { delete static_cast<PageState*>(p); });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
  // As the view goes, before its record does.
  g_object_weak_ref(G_OBJECT(view), [](gpointer data, GObject*) { static_cast<PageState*>(data)->view_gone.emit(); },
                    state);
}

PageState& of(WebKitWebView* view)
{
  attach(view);
  return *find(view);
}

PageState* find(WebKitWebView* view)
{
  return static_cast<PageState*>(g_object_get_data(G_OBJECT(view), key));
}

}  // namespace page_state

// The count of the requests the filters kept a page from making, as the
// web process reports each one.
#include "engine/blocking/blocker.h"

#include "engine/core/page_state.h"
#include "engine/web_process/web_process_messages.h"

namespace content_blocker {

namespace {

gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data)
{
  if (g_strcmp0(webkit_user_message_get_name(message), web_process::blocked_message) != 0)
    return FALSE;
  auto* state = static_cast<PageState*>(data);
  GVariant* page = webkit_user_message_get_parameters(message);
  // A page the view has already left is not this one's count.
  if (page && g_variant_is_of_type(page, G_VARIANT_TYPE_STRING) && uri_of(view) == g_variant_get_string(page, nullptr)) {
    ++state->blocking.blocked;
    state->blocking.changed.emit(state->blocking.blocked);
  }
  return TRUE;
}

}  // namespace

void count_blocked(WebKitWebView* view, PageState& state)
{
  // The record lives as long as the view, and the handler with it.
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), &state);
}

void start_count(PageState& state)
{
  state.blocking.blocked = 0;
  state.blocking.changed.emit(0);
}

sigc::signal<void, int>& blocked_changed(WebKitWebView* view)
{
  attach_to_view(view);
  return state_of(view)->blocking.changed;
}

}  // namespace content_blocker

/*
 * Turns on spell checking for the whole process, at the first editor change that finds paste
 * available. Views attached before that share the started flag, and each one's handler takes
 * itself off at its first change after the flag is set.
 */
#include "engine/page/spelling.h"

namespace spelling {
namespace {

bool started = false;

void start(WebKitWebContext* context)
{
  started = true;
  const gchar* const languages[] = {"ru_RU", "en_US", nullptr};
  webkit_web_context_set_spell_checking_languages(context, languages);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void on_editor_state_changed(WebKitEditorState* state, gpointer view)
{
  // Paste is offered exactly where the caret is in editable content.
  if (!started && webkit_editor_state_is_paste_available(state))
    start(webkit_web_view_get_context(WEBKIT_WEB_VIEW(view)));
  // Reached as well when another view's handler did the starting.
  if (started)
    g_signal_handlers_disconnect_by_func(state, reinterpret_cast<gpointer>(on_editor_state_changed), view);
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  if (started)
    return;
  g_signal_connect(webkit_web_view_get_editor_state(view), "changed", G_CALLBACK(on_editor_state_changed), view);
}

}  // namespace spelling

#include "engine/page/script_dialogs.h"

#include "site/site.h"
#include "engine/windows/view_window.h"
#include "engine/core/engine_owned.h"
#include "engine/page/unresponsive_pages.h"
#include "engine/core/page_state.h"
#include "dialogs/page_dialog.h"
#include "site/rules.h"

#include <memory>
#include <string>

namespace script_dialogs {
namespace {

// Dialogs answered silently this fast, one after another, are a page looping
// on them.
constexpr int loop_answers = 50;
constexpr gint64 loop_span_us = G_USEC_PER_SEC;

// Counted per site for the whole run: a page that reloads itself between
// dialogs is still the same page.
using Site = site::DialogCounts::Count;
using Dialogs = PageState::Dialogs;

Dialogs& state_of(WebKitWebView* view)
{
  return page_state::of(view).dialogs;
}

// The address of the page that asks, not of the one the tab may be going to.
std::string page_address(WebKitWebView* view)
{
  const std::string& page = state_of(view).page;
  if (!page.empty())
    return page;
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

Site& site_of(WebKitWebView* view)
{
  return site::for_run().dialogs.of(page_address(view));
}

// Answers a dialog without asking, as a page that may not ask anything more
// deserves: no, nothing typed, and leaving is allowed.
void answer_silently(WebKitScriptDialog* dialog)
{
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
  case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    break;
  case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    break;
  default:
    break;
  }
}

prompts::PageDialog::Kind kind_of(WebKitScriptDialogType type)
{
  using Kind = prompts::PageDialog::Kind;
  switch (type) {
  case WEBKIT_SCRIPT_DIALOG_ALERT:
    return Kind::alert;
  case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    return Kind::confirm;
  case WEBKIT_SCRIPT_DIALOG_PROMPT:
    return Kind::prompt;
  case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
    return Kind::leave_page;
  }
  // Any other asks yes or no, as before the kinds were told apart.
  return Kind::confirm;
}

// Asks the user through the page's own dialog; what the answer does to the
// page and its site is done here.
void ask(WebKitWebView* view, WebKitScriptDialog* request, Site* site, bool offer_block)
{
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  // The dialog deletes itself once answered.
  auto* dialog = new prompts::PageDialog(
      view_window::toplevel_of(view), GTK_WIDGET(view), kind_of(type), site::host_or_address(page_address(view)),
      webkit_script_dialog_get_message(request),
      type == WEBKIT_SCRIPT_DIALOG_PROMPT ? webkit_script_dialog_prompt_get_default_text(request) : "", offer_block);
  const std::shared_ptr<WebKitScriptDialog> held = owned::ScriptDialog(webkit_script_dialog_ref(request));
  // The view is only reached while the dialog has not seen it go.
  dialog->signal_answer().connect(
      [dialog, view, held, site, type](const prompts::PageDialog::Answer& answer) {
        if (!answer.tab_gone && answer.block)
          site->blocked = true;
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && answer.ok)
          webkit_script_dialog_prompt_set_text(held.get(), answer.text.c_str());
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
          webkit_script_dialog_confirm_set_confirmed(held.get(), answer.ok);
        webkit_script_dialog_close(held.get());
        // The view went first: nothing is left to tell.
        if (answer.tab_gone)
          return;
        Dialogs& state = state_of(view);
        if (state.open == dialog)
          state.open = nullptr;
        unresponsive_pages::user_answered(view);
        if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM && !answer.ok)
          state.stayed.emit();
      });
  state_of(view).open = dialog;
  unresponsive_pages::wait_for_user(view);
  dialog->show_in_tab();
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data)
{
  auto* state = static_cast<Dialogs*>(data);
  Site& site = site_of(view);
  if (site.blocked || state->silenced) {
    answer_silently(dialog);
    // A page looping on dialogs that are no longer shown hangs in that loop:
    // offer to stop it now rather than when the engine notices.
    const gint64 now = g_get_monotonic_time();
    if (now - state->silent_since_us > loop_span_us) {
      state->silent_since_us = now;
      state->silent_answers = 0;
    }
    if (++state->silent_answers == loop_answers)
      unresponsive_pages::offer_to_stop(view);
    return TRUE;
  }
  ++site.shown;
  ask(view, dialog, &site, site.shown > shown_before_offer);
  return TRUE;
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &state_of(view));
}

void load_changed(PageState& state, WebKitLoadEvent event)
{
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  state.dialogs.silenced = false;
  const char* uri = webkit_web_view_get_uri(state.view);
  state.dialogs.page = uri ? uri : "";
}

void dismiss(WebKitWebView* view)
{
  PageState* page = page_state::find(view);
  Dialogs* state = page ? &page->dialogs : nullptr;
  if (!state || !state->open)
    return;
  state->silenced = true;
  state->open->dismiss();
}

}  // namespace script_dialogs

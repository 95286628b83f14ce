/*
 * Watches a view's web process for crashes, memory overruns and hangs. A hang passes through
 * stages: the engine's flag starts a ten-second timer, the timer runs a tiny script in the page,
 * and two seconds without an answer bring up the question. A responsive flag, a new page or a wait
 * for the user stops the clock and closes the question. The state of all this sits in PageState's
 * duties, where a page counter ties timers and questions to the page they were started for.
 */
#include "engine/page/unresponsive_pages.h"

#include "engine/windows/view_window.h"
#include "engine/core/engine_owned.h"
#include "engine/navigation/error_pages.h"
#include "engine/core/page_state.h"
#include "dialogs/unresponsive_question.h"
#include "engine/web_process/web_process_messages.h"
#include "site/site.h"

#include <glibmm/main.h>

#include <memory>
#include <string>
#include <utility>

// The timers hold a bare pointer to the page's state, so they have to go before it does. A
// question still open is deleted at once here, not at idle as in close_question.
PageState::Duties::~Duties()
{
  if (unresponsive_timer)
    g_source_remove(unresponsive_timer);
  cancel_probe();
  delete question;
}

void PageState::Duties::cancel_probe()
{
  if (probe_timer) {
    g_source_remove(probe_timer);
    probe_timer = 0;
  }
  if (!probe)
    return;
  // Cancelling does not drop the callback: it still runs later, with its own reference to the
  // cancellable, and learns from it that its answer is no longer wanted.
  g_cancellable_cancel(probe.get());
  probe.reset();
}

namespace unresponsive_pages {
namespace {

std::string current_uri(WebKitWebView* view)
{
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

// --- crashes and pages that stop responding

void close_question(PageState& state)
{
  if (!state.duties.question)
    return;
  prompts::UnresponsiveQuestion* question = state.duties.question;
  // Cleared before the deletion, so that a new question can be asked meanwhile and the destructor
  // of Duties does not delete this one a second time.
  state.duties.question = nullptr;
  question->hide();
  // This may run inside the question's own answer signal, so the object has to outlive the current
  // call.
  Glib::signal_idle().connect_once([question] { delete question; });
}

void stop_unresponsive_clock(PageState& state)
{
  if (state.duties.unresponsive_timer) {
    g_source_remove(state.duties.unresponsive_timer);
    state.duties.unresponsive_timer = 0;
  }
  state.duties.cancel_probe();
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
  auto* state = static_cast<PageState*>(data);
  // Ending a process for its memory goes through the same call as the user's stop, and the engine
  // reports both as ended by API; the flag tells them apart. It is cleared whatever the reason,
  // and a real crash is still told as a crash.
  if (std::exchange(state->duties.out_of_memory, false) && reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
    reason = WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
  stop_unresponsive_clock(*state);
  close_question(*state);
  if (state->duties.fullscreen) {
    state->duties.fullscreen = false;
    state->duties.fullscreen_changed.emit(false);
  }
  const std::string address = current_uri(view);
  if (address.empty())
    return;
  // A crash with an error page already on its way puts up no further one: cannot_start is emitted
  // instead. Other endings still get their page.
  if (error_pages::on_its_way(view) && reason == WEBKIT_WEB_PROCESS_CRASHED) {
    state->duties.cannot_start.emit();
    return;
  }
  struct Ending {
    const char* title;
    const char* problem;
  };
  const Ending ending =
      reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API
          ? Ending{"Страница остановлена", "Страница не отвечала, и её работа была остановлена."}
      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
          ? Ending{"Страница заняла слишком много памяти",
                   "Страница заняла больше памяти, чем браузер даёт одной странице, и её работа была "
                   "остановлена. Остальные вкладки работают как прежде."}
          : Ending{"Страница аварийно завершилась",
                   "Процесс, который показывал эту страницу, неожиданно завершился. "
                   "Остальные вкладки работают как прежде."};
  error_pages::show(
      view, error_pages::Page::crashed, address, {{"title", ending.title}, {"problem", ending.problem}},
      {{"reload", [view, address] { webkit_web_view_load_uri(view, address.c_str()); }}});
}

// The web process is past the memory bound. It is ended once every view it
// shows has heard, so that each of them says why.
gboolean on_web_process_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data)
{
  if (g_strcmp0(webkit_user_message_get_name(message), web_process::memory_exceeded_message) != 0)
    return FALSE;
  GVariant* page = webkit_user_message_get_parameters(message);
  // The message names the page it is about. One for an address the view has since left is taken as
  // handled, and nothing is ended.
  if (!page || !g_variant_is_of_type(page, G_VARIANT_TYPE_STRING) ||
      current_uri(view) != g_variant_get_string(page, nullptr))
    return TRUE;
  static_cast<PageState*>(data)->duties.out_of_memory = true;
  // The reference keeps the view alive until the idle call is over. The state is looked up anew
  // since it may be gone, and once on_terminated has cleared the flag, calls still queued for that
  // view do nothing.
  g_idle_add_full(G_PRIORITY_HIGH, [](gpointer v) -> gboolean {
    auto* view = WEBKIT_WEB_VIEW(v);
    PageState* state = page_state::find(view);
    if (state && state->duties.out_of_memory)
      webkit_web_view_terminate_web_process(view);
    return G_SOURCE_REMOVE;
  }, g_object_ref(view), g_object_unref);
  return TRUE;
}

void ask_about_unresponsive(PageState& state);

// The engine's flag can lag behind, as when the tab has moved on to a page
// in another process: before the user is asked, the page itself is asked
// for an answer, in a world of our own that its scripts cannot reach.
constexpr unsigned probe_wait_ms = 2000;

void probe_then_ask(PageState& state)
{
  state.duties.cancel_probe();
  state.duties.probe.reset(g_cancellable_new());
  struct Probe {
    PageState* state;
    owned::Object<GCancellable> cancellable;
  };
  auto finished = [](GObject* view, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Probe> p(static_cast<Probe*>(data));
    GError* error = nullptr;
    const owned::Object<JSCValue> value(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
    const owned::Error failed(error);
    // Checked before the state is touched: the destructor of Duties cancels too, and then the
    // pointer leads nowhere. Any finish that was not cancelled counts as an answer.
    if (g_cancellable_is_cancelled(p->cancellable.get()))
      return;
    // The page answered: whatever the flag says, it does not hang.
    p->state->duties.cancel_probe();
    close_question(*p->state);
  };
  webkit_web_view_evaluate_javascript(state.view, "1", -1, duties_world, nullptr, state.duties.probe.get(), finished,
                                      new Probe{&state, owned::ref(state.duties.probe.get())});
  // The timer leaves the probe running when it fires, so a late answer can still close the
  // question.
  state.duties.probe_timer = g_timeout_add(probe_wait_ms, [](gpointer data) -> gboolean {
    auto* s = static_cast<PageState*>(data);
    // The source ends itself by its return value; an id left here would be removed a second time
    // by cancel_probe.
    s->duties.probe_timer = 0;
    if (s->duties.page == s->duties.hung_page && s->duties.waits_for_user == 0)
      ask_about_unresponsive(*s);
    return G_SOURCE_REMOVE;
  }, &state);
}

gboolean unresponsive_timeout_cb(gpointer data)
{
  auto* state = static_cast<PageState*>(data);
  state->duties.unresponsive_timer = 0;
  if (!webkit_web_view_get_is_web_process_responsive(state->view) && state->duties.waits_for_user == 0 &&
      state->duties.page == state->duties.hung_page)
    probe_then_ask(*state);
  return G_SOURCE_REMOVE;
}

// Does nothing while a timer or probe is under way, so repeated calls do not push the question
// further off. The page's number is noted for the later stages to compare.
void start_unresponsive_timer(PageState& state)
{
  if (state.duties.unresponsive_timer || state.duties.probe || state.duties.waits_for_user > 0)
    return;
  state.duties.hung_page = state.duties.page;
  state.duties.unresponsive_timer = g_timeout_add_seconds(unresponsive_seconds, unresponsive_timeout_cb, &state);
}

void ask_about_unresponsive(PageState& state)
{
  if (state.duties.question)
    return;
  using Answer = prompts::UnresponsiveQuestion::Answer;
  // Owned through duties.question until close_question or the destructor of Duties deletes it.
  auto* question = new prompts::UnresponsiveQuestion(view_window::toplevel_of(state.view),
                                                    site::host_or_address(current_uri(state.view)));
  state.duties.question = question;
  PageState* s = &state;
  const unsigned asked_about = state.duties.page;
  question->signal_answer().connect([s, asked_about](Answer answer) {
    close_question(*s);
    // Only the page the question named is stopped, never the one after it.
    if (s->duties.page != asked_about)
      return;
    if (answer == Answer::stop) {
      // on_terminated then receives this as an ending by API and shows the page as stopped.
      webkit_web_view_terminate_web_process(s->view);
    } else if (!webkit_web_view_get_is_web_process_responsive(s->view)) {
      // Still hanging: asked again after the usual wait. The probe that
      // found it hanging will never hear back, and would hold the clock.
      s->duties.cancel_probe();
      start_unresponsive_timer(*s);
    }
  });
}

void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer data)
{
  auto* state = static_cast<PageState*>(data);
  if (!webkit_web_view_get_is_web_process_responsive(view)) {
    start_unresponsive_timer(*state);
    return;
  }
  stop_unresponsive_clock(*state);
  close_question(*state);
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  PageState* state = &page_state::of(view);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), state);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_web_process_message), state);
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), state);
}

// A hang, and the question about it, went with the page that hung.
void load_changed(PageState& state)
{
  // Makes whatever was started for the earlier page stale: a question asked about page 4 ends
  // nothing once the count is 5.
  ++state.duties.page;
  stop_unresponsive_clock(state);
  close_question(state);
}

void wait_for_user(WebKitWebView* view)
{
  PageState& state = page_state::of(view);
  // Only the step from 0 to 1 stops the clock; nested waits are just counted.
  if (state.duties.waits_for_user++ > 0)
    return;
  stop_unresponsive_clock(state);
  close_question(state);
}

// With two waits open, the first answer takes the count from 2 to 1 and returns; the second
// reaches 0 and goes on. An answer without a wait is ignored, so the count never passes below
// zero.
void user_answered(WebKitWebView* view)
{
  auto* state = page_state::find(view);
  // The view may be on its way out.
  if (!state || state->duties.waits_for_user == 0 || --state->duties.waits_for_user > 0)
    return;
  // A page unresponsive all through the wait brings no new change of the flag, so it is read here.
  if (!webkit_web_view_get_is_web_process_responsive(view))
    start_unresponsive_timer(*state);
}

// Skips both the clock and the probe; a question already open stays as it is.
void offer_to_stop(WebKitWebView* view)
{
  ask_about_unresponsive(page_state::of(view));
}

}  // namespace unresponsive_pages

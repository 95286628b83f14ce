#include "engine/page/page_duties.h"

#include "engine/web_process/content_sharers.h"
#include "engine/tools/context_menu.h"
#include "engine/core/engine_owned.h"
#include "engine/core/page_state.h"
#include "engine/tools/printing.h"
#include "engine/windows/page_bars.h"
#include "engine/page/script_dialogs.h"
#include "engine/page/unresponsive_pages.h"
#include "site/rules.h"
#include "site/site.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace page_duties {
namespace {

constexpr const char* popup_handler = "talviraPopupBlocked";

// Reports a window.open() that the engine refused; a null result with
// noopener is an opened window, not a refused one.
constexpr const char* popup_watch_script = R"JS(
(function () {
  const open = window.open;
  window.open = function (url, target, features) {
    const opened = open.apply(window, arguments);
    if (opened === null && !/noopener|noreferrer/i.test(String(features || ""))) {
      try { window.webkit.messageHandlers.talviraPopupBlocked.postMessage(String(location.href)); } catch (e) {}
    }
    return opened;
  };
})();
)JS";

std::string current_uri(WebKitWebView* view)
{
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

// --- printing only on the user's word

void count_input(PageState& state)
{
  state.duties.last_input_us = g_get_monotonic_time();
  ++state.duties.inputs;
}

gboolean on_user_input(GtkWidget*, GdkEvent* event, gpointer data)
{
  auto* state = static_cast<PageState*>(data);
  count_input(*state);
  if (event->type == GDK_BUTTON_PRESS)
    ++state->duties.clicks;
  return FALSE;
}

bool recent_input(const PageState& state)
{
  return state.duties.last_input_us && g_get_monotonic_time() - state.duties.last_input_us < gesture_lifetime_us;
}

// Ends a wait for the user when `thing` (a print operation, a file chooser
// request) is done with.
void wait_for_user_until_gone(WebKitWebView* view, gpointer thing)
{
  unresponsive_pages::wait_for_user(view);
  // The view's reference goes with the thing.
  g_object_weak_ref(G_OBJECT(thing), [](gpointer v, GObject*) {
    const owned::Object<WebKitWebView> held(static_cast<WebKitWebView*>(v));
    unresponsive_pages::user_answered(held.get());
  }, owned::ref(view).release());
}

gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer data)
{
  // TRUE drops a print request no click or key asked for.
  if (!recent_input(*static_cast<PageState*>(data)))
    return TRUE;
  webkit_print_operation_set_print_settings(operation, printing::settings_for(view));
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) {
    printing::keep_choices(webkit_print_operation_get_print_settings(done));
  }), nullptr);
  wait_for_user_until_gone(view, operation);
  return FALSE;
}

gboolean on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer)
{
  wait_for_user_until_gone(view, request);
  return FALSE;
}

// --- permissions

using Access = site::AccessKind;

site::Permissions::Reply reply_of(question_bar::Answer answer)
{
  switch (answer) {
  case question_bar::Answer::yes: return site::Permissions::Reply::allow;
  case question_bar::Answer::no: return site::Permissions::Reply::deny;
  case question_bar::Answer::none: break;
  }
  return site::Permissions::Reply::none;
}

std::optional<Access> access_of(WebKitPermissionRequest* request)
{
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
    return site::access::geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
    return site::access::notifications;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video)
      return site::access::camera_and_microphone;
    if (video)
      return site::access::camera;
    if (audio)
      return site::access::microphone;
  }
  return std::nullopt;
}

void decide(WebKitPermissionRequest* request, bool allow)
{
  if (allow)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
}

// One kind of access asked for by the page in the view, for every request
// of its frames: all get the one answer.
class PermissionTurn : public question_line::Turn {
public:
  PermissionTurn(WebKitWebView* view, std::string uri, Access access)
      : Turn(key_of(uri, access.kind)), view_(view), uri_(std::move(uri)), access_(std::move(access))
  {
  }

  static std::string key_of(const std::string& uri, const std::string& kind)
  {
    return "permission " + kind + " " + site::origin_of(uri);
  }

  void join(WebKitPermissionRequest* request) { requests_.push_back(owned::ref(request)); }

  bool show() override
  {
    // The user may have answered it elsewhere while it waited.
    switch (site::for_run().permissions.decide(uri_, access_.kind)) {
    case site::Permissions::Decision::allow: answer_all(true); return false;
    case site::Permissions::Decision::deny: answer_all(false); return false;
    case site::Permissions::Decision::ask: break;
    }
    unresponsive_pages::wait_for_user(view_);
    std::weak_ptr<int> alive = alive_;
    page_bars::ask(view_, "Сайт " + site::host_or_address(uri_) + " " + access_.question, "Разрешить", "Запретить",
                   [this, alive, view = view_](question_bar::Answer answer) {
                     unresponsive_pages::user_answered(view);
                     if (alive.expired())
                       return;
                     site::for_run().permissions.take(uri_, access_.kind, reply_of(answer));
                     answer_all(answer == question_bar::Answer::yes);
                     page_bars::done(view, this);
                   });
    return true;
  }

  void drop() override { answer_all(false); }

private:
  void answer_all(bool allow)
  {
    for (const owned::Object<WebKitPermissionRequest>& request : requests_)
      decide(request.get(), allow);
    requests_.clear();
  }

  WebKitWebView* view_;
  std::string uri_;
  Access access_;
  std::vector<owned::Object<WebKitPermissionRequest>> requests_;
  std::shared_ptr<int> alive_ = std::make_shared<int>();
};

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer)
{
  const auto access = access_of(request);
  if (!access) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  const std::string uri = current_uri(view);
  switch (site::for_run().permissions.decide(uri, access->kind)) {
  case site::Permissions::Decision::allow:
    webkit_permission_request_allow(request);
    return TRUE;
  case site::Permissions::Decision::deny:
    webkit_permission_request_deny(request);
    return TRUE;
  case site::Permissions::Decision::ask:
    break;
  }
  // The same question asked again, by this frame or another, waits for the
  // one answer; a page that keeps asking others is refused without a bar.
  question_line::Line& line = page_bars::line_of(view);
  if (auto* asked = dynamic_cast<PermissionTurn*>(line.find(PermissionTurn::key_of(uri, access->kind)))) {
    asked->join(request);
    return TRUE;
  }
  if (!line.has_room()) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  auto* turn = new PermissionTurn(view, uri, *access);
  turn->join(request);
  line.add(turn);
  return TRUE;
}

}  // namespace

// What a click or a typed address was for is done once a page has come of
// it: that page gets no window and no question out of it.
void load_changed(PageState& state, WebKitLoadEvent event)
{
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  for (unsigned& spent : state.duties.spent)
    spent = state.duties.inputs;
  unresponsive_pages::load_changed(state);
}

namespace {

// --- full screen

gboolean on_enter_fullscreen(WebKitWebView*, gpointer data)
{
  auto* state = static_cast<PageState*>(data);
  // Taken out of full screen by the user, the page gets the screen back
  // only for a click of theirs, not for a key that was meant for the browser.
  if (state->duties.user_left_fullscreen_us &&
      g_get_monotonic_time() - state->duties.user_left_fullscreen_us < fullscreen_reentry_us &&
      state->duties.clicks == state->duties.clicks_at_leave)
    return TRUE;
  state->duties.fullscreen = true;
  state->duties.fullscreen_changed.emit(true);
  return FALSE;
}

gboolean on_leave_fullscreen(WebKitWebView*, gpointer data)
{
  auto* state = static_cast<PageState*>(data);
  state->duties.fullscreen = false;
  state->duties.fullscreen_changed.emit(false);
  return FALSE;
}

// --- popups the engine refused

using Sharers = content_sharers::Views;

void on_popup_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
  auto* sharers = static_cast<Sharers*>(data);
  const std::string from = owned::take(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
  std::vector<WebKitWebView*> targets;
  for (WebKitWebView* view : *sharers)
    if (current_uri(view) == from)
      targets.push_back(view);
  // A frame's own address matches no view: tell them all.
  if (targets.empty())
    targets = *sharers;
  for (WebKitWebView* view : targets)
    page_state::of(view).duties.popup_blocked.emit();
}

void watch_popups(WebKitWebView* view)
{
  content_sharers::join(view, popup_handler, [](WebKitUserContentManager* manager, Sharers* sharers) {
    const owned::UserScript script(
        webkit_user_script_new(popup_watch_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
    webkit_user_content_manager_register_script_message_handler(manager, popup_handler);
    g_signal_connect(manager, "script-message-received::talviraPopupBlocked",
                     G_CALLBACK(on_popup_message), sharers);
  });
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  PageState* state = &page_state::of(view);
  unresponsive_pages::attach_to_view(view);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_user_input), state);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_user_input), state);
  g_signal_connect(view, "print", G_CALLBACK(on_print), state);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_file_chooser), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  context_menu::attach_to_view(view);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), state);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), state);
  script_dialogs::attach_to_view(view);
  watch_popups(view);
}

bool take_grant(WebKitWebView* view, Grant grant)
{
  PageState& state = page_state::of(view);
  unsigned& spent = state.duties.spent[static_cast<int>(grant)];
  if (!recent_input(state) || spent == state.duties.inputs)
    return false;
  spent = state.duties.inputs;
  return true;
}

bool may_open_window(WebKitWebView* view)
{
  if (take_grant(view, Grant::new_window))
    return true;
  page_state::of(view).duties.popup_blocked.emit();
  return false;
}

void note_user_action(WebKitWebView* view)
{
  // A typed address may download or hand over to another program, but the
  // page it loads gets no window out of it.
  PageState& state = page_state::of(view);
  count_input(state);
  state.duties.spent[static_cast<int>(Grant::new_window)] = state.duties.inputs;
}

bool begin_question(WebKitWebView* view, Question question)
{
  PageState& state = page_state::of(view);
  if (state.duties.question_open || !take_grant(view, Grant::question)) {
    state.duties.question_blocked.emit(question);
    return false;
  }
  state.duties.question_open = true;
  return true;
}

void end_question(WebKitWebView* view)
{
  if (auto* state = page_state::find(view))
    state->duties.question_open = false;
}

sigc::signal<void>& popup_blocked(WebKitWebView* view)
{
  return page_state::of(view).duties.popup_blocked;
}

void leave_fullscreen(WebKitWebView* view)
{
  PageState& state = page_state::of(view);
  state.duties.user_left_fullscreen_us = g_get_monotonic_time();
  state.duties.clicks_at_leave = state.duties.clicks;
  if (!state.duties.fullscreen)
    return;
  // From a world of our own: the page cannot stand in for exitFullscreen.
  webkit_web_view_evaluate_javascript(view, "document.exitFullscreen()", -1, unresponsive_pages::duties_world,
                                      nullptr, nullptr, nullptr, nullptr);
  // The bars come back at once, even for a page too busy to run that; the
  // engine gives the window back itself as the page leaves.
  state.duties.fullscreen = false;
  state.duties.fullscreen_changed.emit(false);
}

}  // namespace page_duties

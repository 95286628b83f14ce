#include "browser_control/https_attempt.h"

#include "browser_control/credentials.h"
#include "browser_control/duty_ui.h"
#include "browser_control/page_state.h"
#include "site/https_first.h"

#include <gio/gio.h>

#include <initializer_list>

PageState::HttpsAttempt::~HttpsAttempt()
{
  stop_clock();
}

void PageState::HttpsAttempt::stop_clock()
{
  if (timer)
    g_source_remove(timer);
  timer = 0;
}

void PageState::HttpsAttempt::end()
{
  stop_clock();
  pending = started = false;
}

namespace https_attempt {
namespace {

using State = PageState::HttpsAttempt;

State& state_of(WebKitWebView* view)
{
  return page_state::of(view).https;
}

// What tells that nothing speaks https at the host's port: no connection,
// a connection closed or silent, or something that is not TLS. A host that
// is not found, or a network that is down, fails over http just the same
// and says nothing about https.
bool cannot_connect(const GError* error)
{
  if (error->domain == G_TLS_ERROR)
    return true;
  // The engine's own cancelling (Stop, a new load) comes as its network
  // error; the connection's own timing out comes as this one.
  for (const GIOErrorEnum code : {G_IO_ERROR_CONNECTION_REFUSED, G_IO_ERROR_TIMED_OUT, G_IO_ERROR_CANCELLED,
                                  G_IO_ERROR_CONNECTION_CLOSED, G_IO_ERROR_BROKEN_PIPE, G_IO_ERROR_PARTIAL_INPUT})
    if (g_error_matches(error, G_IO_ERROR, code))
      return true;
  return false;
}

void load_over_http(WebKitWebView* view, State& state)
{
  site::https_first().remember_no_https(state.host);
  const std::string address = state.fallback;
  state.end();
  credentials::load(view, credentials::split(address));
  state.over_http.emit();
}

gboolean on_silence(gpointer data)
{
  auto* view = static_cast<WebKitWebView*>(data);
  State& state = state_of(view);
  state.timer = 0;
  if (state.pending && state.started && webkit_web_view_is_loading(view))
    load_over_http(view, state);
  return G_SOURCE_REMOVE;
}

}  // namespace

void load(WebKitWebView* view, const TypedAddress& typed)
{
  State& state = state_of(view);
  state.end();
  state.address.clear();
  const credentials::Split address = credentials::split(typed.address);
  if (typed.fallback.empty()) {
    credentials::load(view, address);
    return;
  }
  state.address = address.address;
  state.host = duty_ui::host_of(address.address);
  state.fallback = typed.fallback;
  if (!site::https_first().tries_https(state.host)) {
    load_over_http(view, state);
    return;
  }
  state.pending = true;
  credentials::load(view, address);
}

void again(WebKitWebView* view, const std::string& address)
{
  State& state = state_of(view);
  if (state.pending || state.address.empty() || state.address != address)
    return;
  state.end();
  state.pending = true;
}

void load_changed(PageState& page, WebKitLoadEvent event)
{
  State* state = &page.https;
  if (!state->pending)
    return;
  // Until the engine begins this load, the events are the last page's. (The
  // view's address cannot tell: it is empty here when the load replaced
  // another that had not begun.)
  if (!state->started) {
    if (event != WEBKIT_LOAD_STARTED)
      return;
    state->started = true;
    state->timer = g_timeout_add_seconds(answer_seconds, on_silence, page.view);
    return;
  }
  // The server answered (a redirect counts), or the load ended: either way
  // https is not what failed.
  state->end();
}

bool fall_back(WebKitWebView* view, const std::string& uri, const GError* error)
{
  State* state = &state_of(view);
  if (!state->pending || !state->started)
    return false;
  if (!g_str_has_prefix(uri.c_str(), "https:") || duty_ui::host_of(uri) != state->host || !cannot_connect(error)) {
    state->end();
    return false;
  }
  load_over_http(view, *state);
  return true;
}

}  // namespace https_attempt

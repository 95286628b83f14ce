#include "engine/navigation/https_attempt.h"

#include "engine/security/credentials.h"
#include "site/site.h"
#include "engine/navigation/error_pages.h"
#include "engine/navigation/load_failures.h"
#include "engine/navigation/navigation_policy.h"
#include "engine/navigation/network_duties.h"
#include "engine/core/page_state.h"
#include "engine/web_process/web_process.h"
#include "site/rules.h"

#include <gio/gio.h>

#include <initializer_list>
#include <memory>

void PageState::HttpsAttempt::end()
{
  pending = started = false;
}

namespace https_attempt {
namespace {

using State = PageState::HttpsAttempt;

State& state_of(WebKitWebView* view)
{
  return page_state::of(view).https;
}

// Why https failed at a host, as our page tells it. A host that is not
// found, or a network that is down, fails over http just the same and says
// nothing about https; a certificate the user chose not to send is the
// site's own answer.
enum class Failure { none, refused, not_tls, cut, silent, certificate, sent_back };

Failure failure_of(const GError* error)
{
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
    return Failure::refused;
  // The engine's own cancelling (Stop, a new load) comes as its network
  // error; the connection's own timing out comes as this one.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return Failure::silent;
  if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_CERTIFICATE_REQUIRED))
    return Failure::none;
  if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE))
    return Failure::certificate;
  // The handshake failed: what is at the port does not speak TLS.
  if (error->domain == G_TLS_ERROR)
    return Failure::not_tls;
  // The secure connection was made, and went down before the answer.
  for (const GIOErrorEnum code : {G_IO_ERROR_CONNECTION_CLOSED, G_IO_ERROR_BROKEN_PIPE, G_IO_ERROR_PARTIAL_INPUT})
    if (g_error_matches(error, G_IO_ERROR, code))
      return Failure::cut;
  return Failure::none;
}

// Whether the failure shows the host has no https at all, rather than an
// https that did not work this time.
bool lacks_https(Failure failure)
{
  return failure == Failure::refused || failure == Failure::not_tls || failure == Failure::sent_back;
}

std::string problem_of(Failure failure, const std::string& host)
{
  switch (failure) {
  case Failure::refused:
    return "Сервер «" + host + "» отказал в защищённом соединении.";
  case Failure::not_tls:
    return "Сервер «" + host + "» оборвал защищённое соединение, не установив его: похоже, такие соединения "
           "он не поддерживает.";
  case Failure::cut:
    return "Сервер «" + host + "» оборвал защищённое соединение, так и не ответив.";
  case Failure::silent:
    return "Сервер «" + host + "» не ответил на защищённое соединение.";
  case Failure::certificate:
    return "Сервер «" + host + "» предъявил сертификат, с которым защищённое соединение установить нельзя.";
  case Failure::sent_back:
    return "Сайт «" + host + "» сам отправляет с защищённого адреса на незащищённый.";
  case Failure::none:
    break;
  }
  return {};
}

void begin(State& state, const std::string& host, const std::string& https, const std::string& fallback)
{
  state.end();
  state.pending = true;
  state.host = host;
  state.https = https;
  state.fallback = fallback;
  state.tried.insert(host);
}

// Loads the http address at the user's word, and keeps the word for the host.
void load_over_http(WebKitWebView* view, const std::string& host, const std::string& fallback, bool missing)
{
  if (missing)
    site::for_run().https_first.remember_no_https(host);
  else
    site::for_run().https_first.remember_http_chosen(host);
  web_process::tell_over_http(webkit_web_view_get_context(view), host);
  page_state::of(view).https.held_back.reset();
  credentials::load(view, credentials::split(fallback));
  page_state::of(view).https.over_http.emit(missing);
}

void show_failure(WebKitWebView* view, const std::string& host, const std::string& https,
                  const std::string& fallback, Failure failure)
{
  state_of(view).end();
  const bool missing = lacks_https(failure);
  const std::string shown = site::host_or_address(https);
  error_pages::show(view, error_pages::Page::no_secure_connection, https,
                    {{"host", shown}, {"problem", problem_of(failure, shown)}},
                    {{"insecure", [view, host, fallback, missing] { load_over_http(view, host, fallback, missing); }}});
}

// Whether the engine keeps `host` to https (HSTS), by its own policy or a
// parent domain's, which may cover its subdomains: the engine would take
// its http address to https all the same.
bool kept_to_https(GList* sites, const std::string& host)
{
  for (GList* item = sites; item; item = item->next) {
    const std::string name = webkit_website_data_get_name(static_cast<WebKitWebsiteData*>(item->data));
    if (host == name || (host.size() > name.size() && host.compare(host.size() - name.size(), name.size(), name) == 0 &&
                         host[host.size() - name.size() - 1] == '.'))
      return true;
  }
  return false;
}

// The engine's https-only hosts fail as any https page does, with no http
// on offer; the others get our page. Which is which the engine tells in
// its own time, while the tab waits with nothing shown.
void answer_failure(WebKitWebView* view, const std::string& host, const std::string& https,
                    const std::string& fallback, Failure failure, const GError* error)
{
  state_of(view).end();
  const std::shared_ptr<GError> held(g_error_copy(error), g_error_free);
  network_duties::ask_network_process(view, https, [=](GList* kept) {
    if (webkit_web_view_is_loading(view))
      return;
    if (kept_to_https(kept, host))
      load_failures::show_load_error(view, https, held.get());
    else
      show_failure(view, host, https, fallback, failure);
  });
}

}  // namespace

void load(WebKitWebView* view, const TypedAddress& typed)
{
  State& state = state_of(view);
  state.end();
  state.tried.clear();
  state.held_back.reset();
  state.https.clear();
  const credentials::Split address = credentials::split(typed.address);
  if (typed.fallback.empty()) {
    credentials::load(view, address);
    return;
  }
  const std::string host = site::host_or_address(address.address);
  if (!site::for_run().https_first.tries_https(host)) {
    credentials::load(view, credentials::split(typed.fallback));
    state.over_http.emit(site::for_run().https_first.known_without_https(host));
    return;
  }
  begin(state, host, address.address, typed.fallback);
  credentials::load(view, address);
}

void held_back(WebKitWebView* view, const std::string& http_address)
{
  State& state = state_of(view);
  const std::string host = site::host_or_address(http_address);
  const std::string https = "https" + http_address.substr(4);
  state.held_back = http_address;
  // The process has not heard of the user's choice yet: it hears again.
  if (!site::for_run().https_first.tries_https(host)) {
    web_process::tell_over_http(webkit_web_view_get_context(view), host);
    webkit_web_view_load_uri(view, http_address.c_str());
    return;
  }
  // Its https sent the tab back to http, at once or by way of other hosts.
  if (state.tried.count(host)) {
    show_failure(view, host, https, http_address, Failure::sent_back);
    return;
  }
  begin(state, host, https, http_address);
  // The user's load, or its redirect, goes on as the user's.
  if (page_state::of(view).loads.user_load)
    navigation_policy::user_loads(view, https);
  webkit_web_view_load_uri(view, https.c_str());
}

void again(WebKitWebView* view, const std::string& address)
{
  State& state = state_of(view);
  if (state.pending || state.https.empty() || state.https != address)
    return;
  state.end();
  state.pending = true;
}

void load_changed(PageState& page, WebKitLoadEvent event)
{
  State* state = &page.https;
  if (event == WEBKIT_LOAD_COMMITTED) {
    state->tried.clear();
    state->held_back.reset();
  }
  if (!state->pending)
    return;
  // Until the engine begins this load, the events are the last page's. (The
  // view's address cannot tell: it is empty here when the load replaced
  // another that had not begun.)
  if (!state->started) {
    if (event == WEBKIT_LOAD_STARTED)
      state->started = true;
    return;
  }
  // The server answered (a redirect counts), or the load ended: either way
  // https is not what failed.
  state->end();
}

bool failed(WebKitWebView* view, const std::string& uri, const GError* error)
{
  State* state = &state_of(view);
  if (state->held_back && uri == *state->held_back) {
    state->held_back.reset();
    return true;
  }
  if (!state->pending || !state->started)
    return false;
  const Failure failure = failure_of(error);
  if (!g_str_has_prefix(uri.c_str(), "https:") || site::host_or_address(uri) != state->host || failure == Failure::none) {
    state->end();
    return false;
  }
  answer_failure(view, state->host, uri, state->fallback, failure, error);
  return true;
}

}  // namespace https_attempt

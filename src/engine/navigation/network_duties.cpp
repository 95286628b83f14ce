#include "engine/navigation/network_duties.h"

#include "engine/security/certificates.h"
#include "engine/security/client_certificates.h"
#include "engine/blocking/content_blocker.h"
#include "engine/security/credentials.h"
#include "engine/security/login_request.h"
#include "engine/tools/downloads.h"
#include "site/site.h"
#include "engine/core/engine_owned.h"
#include "engine/core/view_window.h"
#include "engine/navigation/error_pages.h"
#include "engine/navigation/https_attempt.h"
#include "engine/page/page_duties.h"
#include "engine/core/page_state.h"
#include "dialogs/external_program_question.h"
#include "engine/web_process/web_process_messages.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <string>

namespace network_duties {
namespace {

// Schemes the engine shows by itself; any other goes to the desktop.
bool shown_by_engine(const std::string& scheme)
{
  static const char* const own[] = {"http", "https", "file", "data", "about", "blob",
                                    "javascript", "talvira", "ws", "wss"};
  for (const char* s : own)
    if (g_ascii_strcasecmp(scheme.c_str(), s) == 0)
      return true;
  return false;
}

std::string scheme_of(const std::string& uri)
{
  return owned::take(g_uri_parse_scheme(uri.c_str()));
}

struct ErrorText {
  std::string problem;
  std::string advice;
};

// What is wrong with an address of a scheme the engine shows, which it
// refused to open: mostly a server name or port no address can have.
std::string describe_malformed_address(const std::string& uri)
{
  const std::string scheme = scheme_of(uri);
  const size_t start = uri.find("://");
  if (start == std::string::npos || start != scheme.size())
    return "Адрес «" + uri + "» записан с ошибкой.";
  const size_t from = start + 3;
  const size_t end = std::min(uri.find_first_of("/?#", from), uri.size());
  std::string authority = uri.substr(from, end - from);
  if (const size_t at = authority.rfind('@'); at != std::string::npos)
    authority.erase(0, at + 1);
  std::string host = authority, port;
  const size_t bracket = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  if (authority.compare(0, 1, "[") == 0 && bracket == std::string::npos)
    return "В адресе сервера «" + authority + "» не хватает закрывающей скобки «]».";
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (const owned::String unescaped{g_uri_unescape_string(host.c_str(), nullptr)})
    host = unescaped.get();
  if (host.empty())
    return "В адресе «" + uri + "» нет имени сервера.";
  if (host.find_first_of(" \t") != std::string::npos)
    return "В имени сервера «" + host + "» есть пробел, а в именах серверов пробелов не бывает.";
  if (const size_t bad = host.find_first_of("<>\"^`{|}\\%"); bad != std::string::npos)
    return "В имени сервера «" + host + "» есть знак «" + host.substr(bad, 1) +
           "», которого в именах серверов не бывает.";
  if (!port.empty() && port.find_first_not_of("0123456789") != std::string::npos)
    return "Номер порта «" + port + "» — не число.";
  if (port.size() > 5 || (!port.empty() && std::stoi(port) > 65535))
    return "Порта с номером " + port + " не бывает: номера портов — от 0 до 65535.";
  return "Адрес «" + uri + "» записан с ошибкой.";
}

ErrorText describe_load_error(const std::string& uri, const GError* error)
{
  const std::string host = site::host_or_address(uri);
  if (error->domain == G_RESOLVER_ERROR || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND))
    return {"Не удалось найти сервер «" + host + "».",
            "Проверьте, правильно ли набран адрес, и подключение к сети."};
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
    return {"Сервер «" + host + "» отказал в соединении.",
            "Возможно, сайт сейчас не работает. Попробуйте зайти позже."};
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE))
    return {"Сервер «" + host + "» недоступен.", "Проверьте подключение к сети."};
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
    return {"Сервер «" + host + "» слишком долго не отвечает.", "Попробуйте зайти позже."};
  const bool refused = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) ||
                       g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI);
  // The engine refuses an address it cannot parse as it refuses a scheme
  // it does not know.
  if (refused && shown_by_engine(scheme_of(uri)))
    return {describe_malformed_address(uri), "Проверьте, правильно ли набран адрес."};
  if (refused)
    return {"Адреса вида «" + scheme_of(uri) + ":» браузер открывать не умеет.",
            "Для них на компьютере нет подходящей программы."};
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE))
    return {"Содержимое такого типа браузер показать не может.", ""};
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT))
    return {"Соединяться с этим портом браузер не разрешает.", ""};
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST))
    return {"Такого файла нет.", "Проверьте, правильно ли набран адрес."};
  return {"Страницу загрузить не удалось.", "Попробуйте ещё раз немного позже."};
}


}  // namespace

void show_load_error(WebKitWebView* view, const std::string& address, const GError* error)
{
  const ErrorText text = describe_load_error(address, error);
  error_pages::show(view, error_pages::Page::load_error, address,
                    {{"title", "Не удалось открыть страницу"},
                     {"problem", text.problem},
                     {"advice", text.advice}},
                    {{"retry", [view, address] { webkit_web_view_load_uri(view, address.c_str()); }}});
}

namespace {

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
{
  const std::string address = uri ? uri : "";
  // The engine ends the load whose token's PIN the user would not give, or
  // whose certificate question it took back: it goes again, for the site to
  // let in or refuse.
  if (client_certificates::load_again(view, address, error)) {
    webkit_web_view_load_uri(view, address.c_str());
    return TRUE;
  }
  // The engine breaks off the load on its way as the page being left starts
  // a navigation of its own; neither the user nor we stopped it.
  PageState::Loads& loads = page_state::of(view).loads;
  if (loads.user_load && loads.user_step == PageState::Loads::Step::begun &&
      (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
       g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)))
    loads.user_step = PageState::Loads::Step::dropped;
  // Stop and a response turned into a download end the load without an error.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
    return FALSE;
  // A dangerous site's page is stopped before its load starts, so the
  // latest load named may still be the one before it.
  if (content_blocker::take_stopped_page(view, address, error))
    return TRUE;
  // A load the user has already moved on from can fail late: the newer load
  // wins, with no error page and no second try over http.
  if (moved_on_from(view, address))
    return TRUE;
  if (https_attempt::failed(view, address, error))
    return TRUE;
  if (client_certificates::refused_for_want_of_certificate(address, error)) {
    const std::string host = site::host_or_address(address);
    error_pages::show(view, error_pages::Page::load_error, address,
                      {{"title", "Сайту нужен сертификат"},
                       {"problem", "Сайт «" + host + "» пускает только тех, кто предъявит свой сертификат, "
                                   "а сертификат ему не был отправлен."},
                       {"advice", "Нажмите «Попробовать снова» и выберите сертификат, который выдали вам для этого сайта."}},
                      {{"retry", [view, address] { webkit_web_view_load_uri(view, address.c_str()); }}});
    return TRUE;
  }
  show_load_error(view, address, error);
  return TRUE;
}

bool same_address(const std::string& a, const std::string& b)
{
  if (a == b)
    return true;
  const owned::Uri x(g_uri_parse(a.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  const owned::Uri y(g_uri_parse(b.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  return x && y && soup_uri_equal(x.get(), y.get());
}

// While the user's load is on its way, the page being left cannot send the
// view elsewhere on its own (its timers still run): the user's load wins.
// The load's own redirects and the user's click in the page still go.
bool overrides_user_load(WebKitWebView* view, WebKitNavigationAction* action, const std::string& uri)
{
  const auto& pending = page_state::of(view).loads.user_load;
  return pending && !same_address(*pending, uri) && !webkit_navigation_action_is_redirect(action) &&
         !webkit_navigation_action_is_user_gesture(action);
}

// The engine gives way to the page's own navigation before asking us about
// it: it drops the user's load if that is waiting on our answer (which then
// finds nothing to go on), and breaks it off if it has begun. Once the
// page's navigation is refused, the user's load goes again. A page that
// breaks it off again and again (a timer on an interval) would have the site
// asked for it without end: after a few times, the page's refusal stands
// alone.
constexpr int most_broken_off = 3;

void keep_user_load(WebKitWebView* view)
{
  PageState::Loads& loads = page_state::of(view).loads;
  using Step = PageState::Loads::Step;
  if (loads.user_step != Step::let_go && loads.user_step != Step::dropped)
    return;
  const int broken_off = loads.broken_off + (loads.user_step == Step::dropped ? 1 : 0);
  if (broken_off > most_broken_off)
    return;
  const std::string address = *loads.user_load;
  user_loads(view, address);
  loads.broken_off = broken_off;
  https_attempt::again(view, address);
  webkit_web_view_load_uri(view, address.c_str());
}

// An address that differs from the page's own by its fragment alone only
// scrolls the page: the engine begins no load for it.
bool within_page(WebKitWebView* view, const std::string& uri)
{
  WebKitBackForwardListItem* item =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
  const char* current = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
  const size_t hash = uri.find('#');
  if (!current || hash == std::string::npos)
    return false;
  const std::string page = current;
  return page.substr(0, page.find('#')) == uri.substr(0, hash);
}

// A redirect of the user's load that the browser refuses ends that load on
// the browser's own word.
gboolean refuse(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitNavigationAction* action)
{
  PageState::Loads& loads = page_state::of(view).loads;
  if (loads.user_load && loads.user_step == PageState::Loads::Step::begun &&
      webkit_navigation_action_is_redirect(action))
    loads.user_step = PageState::Loads::Step::ended;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}


// The exception goes to the engine's network process straight from here,
// the load through the page's process: on a busy machine the load can get
// there first and meet the warning again. A question to the network
// process, asked after the exception, is answered after it is taken.
void load_after_exception(WebKitWebView* view, const std::string& address)
{
  ask_network_process(view, address, [view, address](GList*) { webkit_web_view_load_uri(view, address.c_str()); });
}

gboolean on_tls_errors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                       GTlsCertificateFlags errors, gpointer)
{
  const std::string address = uri ? uri : "";
  const std::string host = site::host_or_address(address);
  const std::shared_ptr<GTlsCertificate> held = owned::ref(certificate);
  error_pages::show(view, error_pages::Page::certificate_warning, address,
                    {{"host", host}, {"problem", certificates::describe_problems(errors)}},
                    {{"proceed", [view, address, host, held] {
                       // The engine keeps this exception until the program exits.
                       WebKitWebContext* context = webkit_web_view_get_context(view);
                       webkit_web_context_allow_tls_certificate_for_host(context, held.get(), host.c_str());
                       load_after_exception(view, address);
                     }}});
  return TRUE;
}

gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer)
{
  webkit_authentication_request_set_can_save_credentials(request, FALSE);
  switch (webkit_authentication_request_get_scheme(request)) {
  case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
  case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
    client_certificates::answer(view, request);
    return TRUE;
  default:
    if (!credentials::answer(view, request))
      login_request::ask(view, request);
    return TRUE;
  }
}

void ask_external(WebKitWebView* view, const std::string& uri, GAppInfo* handler)
{
  if (!page_duties::begin_question(view, page_duties::Question::external_program))
    return;
  // The view stays until the user has answered.
  const std::shared_ptr<WebKitWebView> held = owned::ref(view);
  prompts::ExternalProgramQuestion::ask(view_window::toplevel_of(view), uri, g_app_info_get_display_name(handler),
                                        [uri, held](bool open) {
                                          page_duties::end_question(held.get());
                                          if (open)
                                            g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
                                        });
}

// True when `uri` is for another program and has been handed to the user's
// decision.
bool hand_to_desktop(WebKitWebView* view, const std::string& uri)
{
  const std::string scheme = scheme_of(uri);
  if (scheme.empty() || shown_by_engine(scheme))
    return false;
  const owned::Object<GAppInfo> handler(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  // Without a program for it, the engine's failure shows the error page.
  if (!handler)
    return false;
  ask_external(view, uri, handler.get());
  return true;
}

// A middle-click asks for a new window the way a target=_blank link does.
void open_in_new_window(WebKitWebView* view, WebKitNavigationAction* action)
{
  struct Request {
    owned::Object<WebKitWebView> view;
    owned::NavigationAction action;
  };
  auto* request = new Request{owned::ref(view), owned::NavigationAction(webkit_navigation_action_copy(action))};
  g_idle_add(
      [](gpointer data) -> gboolean {
        const std::unique_ptr<Request> r(static_cast<Request*>(data));
        GtkWidget* created = nullptr;
        g_signal_emit_by_name(r->view.get(), "create", r->action.get(), &created);
        if (created) {
          auto* target = WEBKIT_WEB_VIEW(created);
          webkit_web_view_load_request(target, webkit_navigation_action_get_request(r->action.get()));
          g_signal_emit_by_name(target, "ready-to-show");
        }
        return G_SOURCE_REMOVE;
      },
      request);
}

constexpr const char* own_scheme = "talvira";

// Our own pages are not for other pages to open: a page's link, script or
// form gets nothing; the browser's own load, the history and a reload do.
bool may_open_own_page(WebKitWebView* view, WebKitNavigationAction* action, const std::string& uri)
{
  auto& expected = page_state::of(view).loads.own_page;
  if (expected && *expected == uri) {
    expected.reset();
    return true;
  }
  switch (webkit_navigation_action_get_navigation_type(action)) {
  case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
    return true;
  case WEBKIT_NAVIGATION_TYPE_RELOAD: {
    const char* shown = webkit_web_view_get_uri(view);
    return shown && uri == shown;
  }
  default:
    return false;
  }
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer)
{
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    const downloads::Response handling = downloads::handling_of(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    PageState::Loads& loads = page_state::of(view).loads;
    if (handling != downloads::Response::show && loads.user_load &&
        loads.user_step == PageState::Loads::Step::begun &&
        webkit_response_policy_decision_is_main_frame_main_resource(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
      loads.user_step = PageState::Loads::Step::ended;
    switch (handling) {
    case downloads::Response::show:
      webkit_policy_decision_use(decision);
      break;
    case downloads::Response::save:
      webkit_policy_decision_download(decision);
      break;
    case downloads::Response::show_as_text:
      downloads::show_as_text(view, decision);
      break;
    }
    return TRUE;
  }

  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* raw = webkit_uri_request_get_uri(request);
  const std::string uri = raw ? raw : "";

  if (error_pages::take_action(view, action))
    return refuse(view, decision, action);
  if (scheme_of(uri) == own_scheme && !may_open_own_page(view, action, uri))
    return refuse(view, decision, action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && overrides_user_load(view, action, uri)) {
    webkit_policy_decision_ignore(decision);
    keep_user_load(view);
    return TRUE;
  }
  // A login in an address never goes to the engine: a clicked link loads
  // without it and hands it to the login request; any other use is dropped.
  if (const credentials::Split split = credentials::split(uri); split.found) {
    refuse(view, decision, action);
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
      credentials::load(view, split);
    return TRUE;
  }
  if (hand_to_desktop(view, uri))
    return refuse(view, decision, action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_MIDDLE) {
    webkit_policy_decision_ignore(decision);
    open_in_new_window(view, action);
    return TRUE;
  }
  PageState::Loads& loads = page_state::of(view).loads;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && loads.user_load &&
      loads.user_step == PageState::Loads::Step::asked && same_address(*loads.user_load, uri) &&
      !within_page(view, uri))
    loads.user_step = PageState::Loads::Step::let_go;
  return FALSE;
}

gboolean on_web_process_message(WebKitWebView* view, WebKitUserMessage* message, gpointer)
{
  if (g_strcmp0(webkit_user_message_get_name(message), web_process::https_first_message) != 0)
    return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)")))
    return TRUE;
  const char* address = nullptr;
  const char* page = nullptr;
  g_variant_get(parameters, "(&s&s)", &address, &page);
  // The user may have loaded something else meanwhile.
  const auto& user_load = page_state::of(view).loads.user_load;
  if (!user_load || same_address(*user_load, address) || same_address(*user_load, page))
    https_attempt::held_back(view, address);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer)
{
  downloads::adopt(download);
}

}  // namespace

void attach_to_context(WebKitWebContext* context)
{
  // Logins are never kept: every credential is made with persistence "none"
  // and requests may not save them. FIXME: switching the manager's credential
  // storage off as well leaves later loads hanging after a long address, so
  // it stays on and unused.
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
  webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

bool moved_on_from(WebKitWebView* view, const std::string& address)
{
  PageState* page = page_state::find(view);
  const auto& latest = page ? page->loads.requested : std::nullopt;
  return !page || (latest && !latest->empty() && *latest != address);
}

void ask_network_process(WebKitWebView* view, const std::string& address,
                         std::function<void(GList* kept_to_https)> then)
{
  struct Asked {
    owned::Object<WebKitWebView> view;
    std::string address;
    std::function<void(GList*)> then;
  };
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view));
  webkit_website_data_manager_fetch(
      data, WEBKIT_WEBSITE_DATA_HSTS_CACHE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        GList* sites = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
        if (!moved_on_from(asked->view.get(), asked->address))
          asked->then(sites);
        g_list_free_full(sites, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
      },
      new Asked{owned::ref(view), address, std::move(then)});
}

void user_loads(WebKitWebView* view, const std::string& address)
{
  PageState::Loads& loads = page_state::of(view).loads;
  loads.user_load = address;
  loads.user_step = PageState::Loads::Step::asked;
  loads.broken_off = 0;
  if (scheme_of(address) == own_scheme)
    loads.own_page = address;
  else
    loads.own_page.reset();
}

void user_stops(WebKitWebView* view)
{
  PageState::Loads& loads = page_state::of(view).loads;
  loads.stopped = true;
  if (loads.user_load)
    loads.user_step = PageState::Loads::Step::ended;
}

void attach_to_view(WebKitWebView* view)
{
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  // After ours: the blocker sees only the navigations that go on.
  content_blocker::attach_to_view(view);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), nullptr);
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), nullptr);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_web_process_message), nullptr);
}

void load_changed(PageState& state, WebKitLoadEvent event)
{
  PageState::Loads& loads = state.loads;
  const char* uri = webkit_web_view_get_uri(state.view);
  // The user's load is over once it is in or has ended. Until the engine
  // begins it, the events are the page's it takes the place of, though the
  // view already names the user's address.
  using Step = PageState::Loads::Step;
  if (loads.user_load) {
    switch (event) {
    case WEBKIT_LOAD_STARTED:
      if (loads.user_step == Step::let_go)
        loads.user_step = Step::begun;
      break;
    case WEBKIT_LOAD_REDIRECTED:
      if (loads.user_step == Step::begun && uri)
        loads.user_load = uri;
      break;
    case WEBKIT_LOAD_COMMITTED:
      // Its page, or the one the user clicked to in its place.
      if (loads.user_step != Step::asked && loads.user_step != Step::let_go)
        loads.user_load.reset();
      break;
    case WEBKIT_LOAD_FINISHED:
      if (loads.user_step == Step::begun && uri && same_address(*loads.user_load, uri))
        loads.user_load.reset();
      break;
    }
  }
  if (event == WEBKIT_LOAD_STARTED)
    loads.stopped = false;
  if (event == WEBKIT_LOAD_COMMITTED)
    state.client_certificate.asked_again = false;
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
    loads.requested = uri ? uri : "";
    return;
  }
  // The engine refuses some ports (SMTP's, say) by quietly showing an empty
  // page in place of the one asked for; show why instead, as for any failure.
  if (event != WEBKIT_LOAD_COMMITTED || g_strcmp0(uri, "about:blank") != 0)
    return;
  if (!loads.requested || !(loads.requested->rfind("http://", 0) == 0 || loads.requested->rfind("https://", 0) == 0))
    return;
  const std::string address = *loads.requested;
  const owned::Error error(
      g_error_new_literal(WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, ""));
  on_load_failed(state.view, WEBKIT_LOAD_COMMITTED, const_cast<gchar*>(address.c_str()), error.get(), nullptr);
}

}  // namespace network_duties

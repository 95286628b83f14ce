#include "engine/navigation/navigation_policy.h"

#include "engine/security/credentials.h"
#include "engine/tools/downloads.h"
#include "engine/core/engine_owned.h"
#include "engine/navigation/error_pages.h"
#include "engine/navigation/https_attempt.h"
#include "engine/navigation/network_duties.h"
#include "engine/navigation/other_programs.h"
#include "engine/core/page_state.h"

#include <memory>
#include <string>

namespace navigation_policy {

bool same_address(const std::string& a, const std::string& b)
{
  if (a == b)
    return true;
  const owned::Uri x(g_uri_parse(a.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  const owned::Uri y(g_uri_parse(b.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  return x && y && soup_uri_equal(x.get(), y.get());
}

namespace {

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
  if (network_duties::scheme_of(uri) == own_scheme && !may_open_own_page(view, action, uri))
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
  if (other_programs::hand_to_desktop(view, uri))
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

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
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
}

void user_loads(WebKitWebView* view, const std::string& address)
{
  PageState::Loads& loads = page_state::of(view).loads;
  loads.user_load = address;
  loads.user_step = PageState::Loads::Step::asked;
  loads.broken_off = 0;
  if (network_duties::scheme_of(address) == own_scheme)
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

}  // namespace navigation_policy

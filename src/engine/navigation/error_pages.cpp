#include "engine/navigation/error_pages.h"

#include "engine/windows/view_window.h"
#include "engine/core/page_state.h"
#include "base/owned.h"

#include <gio/gio.h>

#include <sys/random.h>

#include <stdexcept>

namespace error_pages {
namespace {

constexpr const char* action_prefix = "talvira:do/";
// What our pages are read as: an origin no web page has, so that no script
// of the site they are about, of an opener or of a frame can read, change or
// click them, while the view still stands at the address they are about.
constexpr const char* own_origin = "talvira:page";

using State = PageState::ErrorPage;

std::string new_token()
{
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0)
      throw std::runtime_error("no random numbers for a page token");
    got += static_cast<size_t>(n);
  }
  static const char hex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += hex[b >> 4];
    token += hex[b & 15];
  }
  return token;
}

void forget_actions(State& state)
{
  state.actions.clear();
  state.token.clear();
}

State& state_of(WebKitWebView* view)
{
  return page_state::of(view).error_page;
}

const char* resource_of(Page page)
{
  switch (page) {
  case Page::load_error:
    return "/org/example/talvira/pages/load-error.html";
  case Page::certificate_warning:
    return "/org/example/talvira/pages/certificate-warning.html";
  case Page::crashed:
    return "/org/example/talvira/pages/crashed.html";
  case Page::dangerous_site:
    return "/org/example/talvira/pages/dangerous-site.html";
  case Page::no_secure_connection:
    return "/org/example/talvira/pages/no-secure-connection.html";
  }
  return "";
}

}  // namespace

std::string render(Page page, const Fields& fields)
{
  const owned::Bytes bytes(g_resources_lookup_data(resource_of(page), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!bytes)
    throw std::runtime_error(std::string("missing resource ") + resource_of(page));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  const std::string html(data, size);

  std::string out;
  out.reserve(html.size());
  size_t at = 0;
  while (true) {
    const size_t open = html.find("{{", at);
    const size_t close = open == std::string::npos ? open : html.find("}}", open);
    if (close == std::string::npos) {
      out.append(html, at, std::string::npos);
      break;
    }
    out.append(html, at, open - at);
    const auto it = fields.find(html.substr(open + 2, close - open - 2));
    if (it != fields.end())
      out += view_window::html_escape(it->second);
    at = close + 2;
  }
  return out;
}

void show(WebKitWebView* view, Page page, const std::string& address, const Fields& fields,
          Actions actions)
{
  State& state = state_of(view);
  state.expecting = true;
  state.showing = false;
  state.actions = std::move(actions);
  state.token = new_token();
  Fields all = fields;
  all.emplace("address", address);
  all["token"] = state.token;
  const std::string html = render(page, all);
  webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), own_origin);
}

bool take_action(WebKitWebView* view, WebKitNavigationAction* navigation)
{
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
  const std::string uri = raw ? raw : "";
  if (uri.rfind(action_prefix, 0) != 0)
    return false;
  State& state = state_of(view);
  // Only the user's own press of a button of the page on show: a script, a
  // redirect or another window steering this one gets nothing. The buttons
  // are forms, not links, so that no action shows as an address.
  const bool clicked = webkit_navigation_action_get_navigation_type(navigation) == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED &&
                       webkit_navigation_action_is_user_gesture(navigation) &&
                       !webkit_navigation_action_is_redirect(navigation) &&
                       webkit_navigation_action_get_mouse_button(navigation) != GDK_BUTTON_MIDDLE;
  if (!state.showing || !clicked || state.token.empty())
    return true;
  // A form's button sends its (empty) query along.
  const std::string rest = uri.substr(std::string(action_prefix).size(), uri.find('?') - std::string(action_prefix).size());
  const size_t slash = rest.find('/');
  if (slash == std::string::npos || rest.compare(slash + 1, std::string::npos, state.token) != 0)
    return true;
  const auto it = state.actions.find(rest.substr(0, slash));
  if (it == state.actions.end())
    return true;
  // Once: the action usually loads something else, and a second click must
  // not run it twice meanwhile.
  const std::function<void()> action = it->second;
  forget_actions(state);
  action();
  return true;
}

bool showing(WebKitWebView* view)
{
  return state_of(view).showing;
}

bool on_its_way(WebKitWebView* view)
{
  return state_of(view).expecting;
}

void load_changed(PageState& page, WebKitLoadEvent event)
{
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  State& state = page.error_page;
  state.showing = state.expecting;
  state.expecting = false;
  if (!state.showing)
    forget_actions(state);
}

}  // namespace error_pages

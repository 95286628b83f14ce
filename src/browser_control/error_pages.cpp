/*
 * Shows the browser's own pages for failed loads, certificate warnings and crashes, and runs the
 * actions behind their links. show fills in a template, remembers the actions on the view and
 * starts the load. The load's commit then marks the page as showing, and take_action runs an
 * action only while that mark is set. The next commit of anything else clears both the mark and
 * the actions.
 */
#include "browser_control/error_pages.h"

#include "browser_control/duty_ui.h"

#include <gio/gio.h>

#include <stdexcept>

namespace error_pages {
namespace {

constexpr const char* action_prefix = "talvira:do/";
constexpr const char* state_key = "talvira-error-page";

// Kept on the view and freed with it. At most one of the two flags is set at a time.
struct State {
  bool expecting = false;  // our page is on its way in
  bool showing = false;
  Actions actions;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
  auto* state = static_cast<State*>(data);
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  // The first commit after show turns expecting into showing. A later commit finds expecting
  // false, so showing goes false too.
  state->showing = state->expecting;
  state->expecting = false;
  if (!state->showing)
    state->actions.clear();
}

// Creates the state on first use and connects the load handler at that moment, so each view gets
// one handler however often this is called.
State& state_of(WebKitWebView* view)
{
  auto* state = static_cast<State*>(g_object_get_data(G_OBJECT(view), state_key));
  if (!state) {
    state = new State;
    g_object_set_data_full(G_OBJECT(view), state_key, state,
                           [](gpointer p) { delete static_cast<State*>(p); });
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
  }
  return *state;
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
  }
  return "";
}

}  // namespace

// Replaces each {{name}} with its escaped field. A name without a field disappears, and an opening
// without a closing is kept as plain text. Inserted values are not scanned again, so braces inside
// them stay literal.
std::string render(Page page, const Fields& fields)
{
  GBytes* bytes = g_resources_lookup_data(resource_of(page), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes)
    throw std::runtime_error(std::string("missing resource ") + resource_of(page));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string html(data, size);
  g_bytes_unref(bytes);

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
      out += duty_ui::html_escape(it->second);
    // In "Hi {{x}}!" open is 3 and close is 6; the name is the one character at 5, and the search
    // goes on from 8.
    at = close + 2;
  }
  return out;
}

void show(WebKitWebView* view, Page page, const std::string& address, const Fields& fields,
          Actions actions)
{
  State& state = state_of(view);
  // Set before the load starts, so that the commit finds it.
  state.expecting = true;
  state.showing = false;
  state.actions = std::move(actions);
  Fields all = fields;
  // emplace does not overwrite, so an "address" already given by the caller wins.
  all.emplace("address", address);
  const std::string html = render(page, all);
  webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), nullptr);
}

// True means the address was one of ours and must not be loaded, even if nothing ran: the page is
// not showing, there was no user gesture, or the name is unknown.
bool take_action(WebKitWebView* view, const std::string& uri, bool user_gesture)
{
  if (uri.rfind(action_prefix, 0) != 0)
    return false;
  State& state = state_of(view);
  if (!state.showing || !user_gesture)
    return true;
  // What follows the prefix is the action's name, so "talvira:do/retry" looks up "retry".
  const auto it = state.actions.find(uri.substr(std::string(action_prefix).size()));
  if (it == state.actions.end())
    return true;
  // The action usually loads something else, which clears the actions.
  const std::function<void()> action = it->second;
  action();
  return true;
}

bool showing(WebKitWebView* view)
{
  return state_of(view).showing;
}

}  // namespace error_pages

// The filters on the views' pages: in every view's content manager, off
// on the sites the user excepted, following each page's site as it loads.
#include "engine/blocking/blocker.h"

#include "engine/core/page_state.h"
#include "site/rules.h"
#include "site/site.h"

#include <algorithm>

namespace content_blocker {

namespace {

constexpr const char* content_key = "talvira-content-blocker";

Content& content_of(WebKitWebView* view)
{
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  if (auto* known = static_cast<Content*>(g_object_get_data(G_OBJECT(manager), content_key)))
    return *known;
  auto* content = new Content;
  content->manager = manager;
  blocker().contents.push_back(content);
  // The manager owns it.
  g_object_set_data_full(G_OBJECT(manager), content_key, content, [](gpointer p) {
    const std::unique_ptr<Content> content(static_cast<Content*>(p));
    auto& contents = blocker().contents;
    contents.erase(std::remove(contents.begin(), contents.end(), content.get()), contents.end());
  });
  set_filters(*content, wanted_on(uri_of(view)));
  if (blocker().pages)
    webkit_user_content_manager_add_filter(manager, blocker().pages.get());
  return *content;
}

// Connected after the duties that ignore a navigation, so it sees only those
// that go on.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data)
{
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  auto* state = static_cast<PageState*>(data);
  // The page the user asked for gets its site's filters before the engine
  // asks for it: what its document hides is fixed as it is asked for, and
  // the view hears of the load only later. The engine names no frame here,
  // so only the user's own address is known to be the page's.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && state->loads.user_load && is_site(uri) &&
      site::host_of(uri) == site::host_of(*state->loads.user_load))
    set_filters(*state->blocking.content, wanted_on(uri));
  return hold(decision, uri) ? TRUE : FALSE;
}

}  // namespace

void set_filters(Content& content, bool on)
{
  if (content.filters_on == on)
    return;
  content.filters_on = on;
  for (const owned::ContentFilter& filter : blocker().filters) {
    if (on)
      webkit_user_content_manager_add_filter(content.manager, filter.get());
    else
      webkit_user_content_manager_remove_filter(content.manager, filter.get());
  }
}

void set_pages(Content& content, bool on)
{
  if (content.pages_on == on)
    return;
  content.pages_on = on;
  if (WebKitUserContentFilter* pages = blocker().pages.get()) {
    if (on)
      webkit_user_content_manager_add_filter(content.manager, pages);
    else
      webkit_user_content_manager_remove_filter(content.manager, pages);
  }
}

void install_pages(WebKitUserContentFilter* filter)
{
  Blocker& b = blocker();
  // The one of earlier lists goes as this one comes.
  for (Content* content : b.contents)
    if (content->pages_on) {
      if (b.pages)
        webkit_user_content_manager_remove_filter(content->manager, b.pages.get());
      webkit_user_content_manager_add_filter(content->manager, filter);
    }
  b.pages.reset(webkit_user_content_filter_ref(filter));
}

void install(WebKitUserContentFilter* filter)
{
  Blocker& b = blocker();
  if (b.replacing) {
    b.fresh.emplace_back(webkit_user_content_filter_ref(filter));
    return;
  }
  b.filters.emplace_back(webkit_user_content_filter_ref(filter));
  for (Content* content : b.contents)
    if (content->filters_on)
      webkit_user_content_manager_add_filter(content->manager, filter);
}

// The new filters in place of the earlier lists', all at once: an
// exception lifts only the blocks of its own filter.
void replace_filters()
{
  Blocker& b = blocker();
  for (Content* content : b.contents) {
    if (!content->filters_on)
      continue;
    for (const owned::ContentFilter& filter : b.filters)
      webkit_user_content_manager_remove_filter(content->manager, filter.get());
    for (const owned::ContentFilter& filter : b.fresh)
      webkit_user_content_manager_add_filter(content->manager, filter.get());
  }
  b.filters = std::move(b.fresh);
  b.fresh.clear();
  b.replacing = false;
}

bool wanted_on(const std::string& uri)
{
  return !site::for_run().content_blocking.covers(uri);
}

PageState* state_of(WebKitWebView* view)
{
  PageState* state = page_state::find(view);
  return state && state->blocking.content ? state : nullptr;
}

void follow_site(PageState& state)
{
  set_filters(*state.blocking.content, wanted_on(uri_of(state.view)));
}

void attach_to_view(WebKitWebView* view)
{
  if (state_of(view))
    return;
  PageState* state = &page_state::of(view);
  state->blocking.content = &content_of(view);
  blocker().views.push_back(state);
  // Off the list as the view goes, before its record does.
  g_object_weak_ref(G_OBJECT(view), [](gpointer p, GObject*) {
    auto& views = blocker().views;
    views.erase(std::remove(views.begin(), views.end(), static_cast<PageState*>(p)), views.end());
  }, state);
  count_blocked(view, *state);
  // The record lives as long as the view, and the handler with it.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
}

// The page's own load: the filters follow its site as soon as the engine
// names it, before the page asks for anything of its own (the engine
// gives no main frame's navigation apart from a frame's before that).
void load_changed(PageState& page, WebKitLoadEvent event)
{
  PageState* state = state_of(page.view);
  if (!state)
    return;
  // And the page's own again once a load is over, should it have ended
  // before its page came (a download, a failure).
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED || event == WEBKIT_LOAD_FINISHED)
    follow_site(*state);
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  // The dangerous page the user let in is in: the next is stopped again.
  set_pages(*state->blocking.content, true);
  start_count(*state);
}

bool filters_ready()
{
  const Blocker& b = blocker();
  return b.expected > 0 && !b.replacing && b.filters.size() == b.expected && b.pending.empty() &&
         (b.pages || !b.pages_expected);
}

}  // namespace content_blocker

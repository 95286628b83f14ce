// Dangerous sites: our warning page in place of one the filters stopped,
// naming the list that names it, with the way back and the way on.
#include "engine/blocking/blocker.h"

#include "engine/core/page_state.h"
#include "engine/navigation/error_pages.h"
#include "engine/navigation/navigation_policy.h"
#include "site/rules.h"
#include "site/site.h"

namespace content_blocker {

namespace {

constexpr const char* start_page = "talvira:start";
// Should the engine's filter stop a page our own reading of the lists does
// not name.
constexpr const char* unnamed_list = "списки опасных сайтов uBlock Origin и URLhaus";

}  // namespace

void read_dangerous(Job& job)
{
  auto dangerous = std::make_unique<content_filter::BadSites>();
  for (const List& list : job.lists)
    if (list.use == List::Use::dangerous)
      dangerous->add_list(list.name, read_file(list.path));
  job.dangerous = std::move(dangerous);
}

bool dangerous_sites_ready()
{
  return blocker().dangerous != nullptr;
}

bool take_stopped_page(WebKitWebView* view, const std::string& uri, const GError* error)
{
  // The engine's code for a load its content filters stopped.
  constexpr int stopped_by_filter = 104;
  PageState* state = state_of(view);
  if (!state || !g_error_matches(error, WEBKIT_POLICY_ERROR, stopped_by_filter))
    return false;
  if (site::for_run().dangerous_sites.covers(uri)) {
    set_pages(*state->blocking.content, false);
    webkit_web_view_load_uri(view, uri.c_str());
    return true;
  }
  const std::string host = owned::take(g_ascii_strdown(site::host_of(uri).c_str(), -1));
  const content_filter::BadSites* sites = blocker().dangerous.get();
  const std::string* list = sites ? sites->list_naming(host, uri) : nullptr;
  error_pages::show(view, error_pages::Page::dangerous_site, uri,
                    {{"host", host}, {"list", list ? *list : std::string(unnamed_list)}},
                    {{"back",
                      [view] {
                        if (webkit_web_view_can_go_back(view)) {
                          webkit_web_view_go_back(view);
                          return;
                        }
                        navigation_policy::user_loads(view, start_page);
                        webkit_web_view_load_uri(view, start_page);
                      }},
                     {"proceed", [view, uri] {
                        site::for_run().dangerous_sites.add(uri);
                        if (PageState* state = state_of(view))
                          set_pages(*state->blocking.content, false);
                        navigation_policy::user_loads(view, uri);
                        webkit_web_view_load_uri(view, uri.c_str());
                      }}});
  return true;
}

}  // namespace content_blocker

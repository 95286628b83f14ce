#pragma once

// engine/blocking/: ads, trackers and dangerous sites kept off the pages.

#include "content_filter/filter_lists.h"

#include <sigc++/signal.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

struct PageState;

// Ads, trackers and dangerous sites kept off the pages, with the filter
// lists the system's uBlock Origin package carries: the engine's own
// content filters, compiled in the background and kept in its cache
// folder, and a warning page of ours in place of a dangerous site. Without
// the lists nothing changes and nothing is said.
namespace content_blocker {

// A filter list, and what it is for.
using List = content_filter::List;

// The lists of the system's uBlock Origin package, for Firefox or Chromium,
// whichever is installed.
using content_filter::system_lists;

// For tests: these lists in place of the system's, compiled as soon as they
// are read rather than when the browser is idle. Before the engine starts.
void use_lists(std::vector<List> lists);
// For tests: these lists, with `compiled` as the folder the filters were
// compiled into when the program was installed (it may hold none), and the
// rest as at a real start.
void use_lists_as_installed(std::vector<List> lists, std::string compiled);

// The filters compiled ahead of the program's first start, when it is built
// or installed (talvira-compile-filters), into a folder of the engine's
// store: the build's own for a program run from the build, /var/cache/talvira
// otherwise.
std::string installed_folder();
// Compiles `lists` into the store `folder`, anew and whole: made beside it
// and put in its place at once, so that a browser reading it meanwhile
// finds the old filters or the new. False when the engine took no filter.
bool compile_into(const std::string& folder, const std::vector<List>& lists);

// Once, for the shared context.
void attach_to_context(WebKitWebContext* context);
// For every view: the filters go on its pages once they are ready.
void attach_to_view(WebKitWebView* view);
void load_changed(PageState& state, WebKitLoadEvent event);

// Whether the filters are in place, and the lists of dangerous sites read.
bool filters_ready();
bool dangerous_sites_ready();

// For a page that failed to load with `error`: true when it was a
// dangerous site's the filters stopped before asking for it. The warning
// takes its place, or, for a site the user chose to open anyway, the page
// is asked for after all.
bool take_stopped_page(WebKitWebView* view, const std::string& uri, const GError* error);

// How many requests the filters kept the view's page from making; raised
// with each new one, and with 0 for a new page.
sigc::signal<void, int>& blocked_changed(WebKitWebView* view);

// The page's menu item «Не блокировать на этом сайте», while the filters are
// in place and the page is a site's. The filters follow each page's site.
void add_menu_item(WebKitWebView* view, WebKitContextMenu* menu);

}  // namespace content_blocker

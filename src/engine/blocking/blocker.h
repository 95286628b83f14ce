#pragma once

// The blocking room's own record and the calls its files make of each
// other; nothing outside the room includes it.
#include "engine/blocking/content_blocker.h"

#include "content_filter/bad_sites.h"
#include "content_filter/filter_stamp.h"
#include "engine/core/engine_owned.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

struct PageState;

namespace content_blocker {

// What of ours a content manager holds. A window a page opens shares its
// opener's manager (and the engine applies the opener's filters to it
// anyway), so the filters are on or off for both.
struct Content {
  WebKitUserContentManager* manager;
  bool filters_on = false;  // the ready filters are in it
  // The dangerous pages' filter: off only for the load of a site the user
  // chose to open anyway, until it is in.
  bool pages_on = true;
};

// What a background job reads and makes; handed back to the main loop.
struct Job {
  std::vector<List> lists;
  std::string note_path, installed_note_path;
  // Read: the lists as they are now, and the filters to use now: kept ones
  // made of them, or else ones of earlier lists while they are made anew.
  std::string note;
  content_filter::Source kept_from = content_filter::Source::none;
  content_filter::Kept kept;
  std::unique_ptr<content_filter::BadSites> dangerous;
  // Converted: the filters to compile, and the dangerous pages' own.
  std::vector<std::string> filters;
  std::string pages;
};

struct Blocker {
  std::vector<List> lists;
  bool lists_given = false;
  bool compile_at_once = false;
  bool urgent = false;  // nothing filters the pages yet: no waiting for quiet
  std::string folder;
  owned::Object<WebKitUserContentFilterStore> store;
  // The filters compiled when the program was installed, and their store.
  std::string installed;
  bool installed_given = false;
  owned::Object<WebKitUserContentFilterStore> installed_store;
  std::vector<owned::ContentFilter> filters;
  // Filters of earlier lists are in use while those of the lists now are
  // made: these take their place once all are in.
  bool replacing = false;
  std::vector<owned::ContentFilter> fresh;
  // The sites' navigations waiting for the first filters.
  bool holding = false;
  guint hold_timer = 0;
  std::vector<owned::Object<WebKitPolicyDecision>> held;
  owned::ContentFilter pages;
  bool pages_expected = false;
  std::unique_ptr<content_filter::BadSites> dangerous;
  std::vector<PageState*> views;
  std::vector<Content*> contents;
  std::string note;                 // for the lists as they are now
  std::vector<std::string> pending;  // filters still to compile
  size_t expected = 0;               // filters this run will have
  size_t failed = 0;
  guint quiet_timer = 0;
  int quiet_checks = 0;
  void (*when_quiet)() = nullptr;  // what waits for the quiet
  int quiet_checks_needed = 0;
  std::string pages_json;  // the dangerous pages' filter, to compile
};

// The one record, never taken down: at exit the engine that made its
// filters may already be gone.
Blocker& blocker();

// The names of the filters in a store.
std::string filter_id(size_t i);
constexpr const char* pages_id = "pages";

bool is_site(const std::string& uri);
std::string uri_of(WebKitWebView* view);
std::string read_file(const std::string& path);

// Runs `work` on a thread of its own at a low priority, then `done` on the
// main loop.
void in_background(std::unique_ptr<Job> job, void (*work)(Job&), void (*done)(std::unique_ptr<Job>));

// filter_lists.cpp: the lists read on a thread.
// The lists as they are now, the kept filters to use, and what else the
// start needs of the lists.
void read_lists(Job& job);
// The filters of the job's lists, to compile.
void convert(Job& job);
// The dangerous pages' filter of `lists`.
std::string pages_filter_of(const std::vector<List>& lists);
// The stamp of the lists on the disk, for the engine that runs; those not
// there are taken off `lists`.
std::string stamp_of(std::vector<List>& lists);

// filter_store.cpp: the filters kept in the engine's store.
void on_lists_read(std::unique_ptr<Job> job);
// Removes from the user's store all but the first `first` filters (and the
// dangerous pages' with them, when there are any).
void forget_kept_from(size_t first);
// The filters all compiled: their note kept beside them, the rest of the
// store forgotten.
void keep_compiled();

// filter_compile.cpp: the filters made anew.
void compile_first();
void compile_anew();

// held_pages.cpp: the sites' pages wait for the first filters.
void start_holding();
void stop_holding();
// Whether it kept back `decision`, for a navigation to `uri`.
bool hold(WebKitPolicyDecision* decision, const std::string& uri);

// view_filters.cpp: the filters on the views' pages.
bool wanted_on(const std::string& uri);
// The view's record, once the blocker knows the view.
PageState* state_of(WebKitWebView* view);
void set_filters(Content& content, bool on);
void set_pages(Content& content, bool on);
void follow_site(PageState& state);
// A filter compiled or loaded, in use at once or once all are in.
void install(WebKitUserContentFilter* filter);
void install_pages(WebKitUserContentFilter* filter);
void replace_filters();

// dangerous_sites.cpp: our own reading of the lists of dangerous sites.
void read_dangerous(Job& job);

// blocked_count.cpp: the count of the requests stopped.
void count_blocked(WebKitWebView* view, PageState& state);
void start_count(PageState& state);

}  // namespace content_blocker

#include "engine/blocking/content_blocker.h"

#include "engine/core/engine.h"
#include "engine/core/engine_owned.h"
#include "engine/navigation/error_pages.h"
#include "engine/core/page_state.h"
#include "engine/web_process/web_process.h"
#include "engine/web_process/web_process_messages.h"
#include "engine/navigation/network_duties.h"
#include "content_filter/bad_sites.h"
#include "content_filter/converter.h"
#include "site/rules.h"
#include "site/site.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>

#include <fcntl.h>
#include <malloc.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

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

namespace {

// The first line of the note kept beside the compiled filters; a new
// converter writes a new one, and the filters are made anew.
constexpr const char* note_format = "talvira content filters 5";
// The engine's most. It weighs each filter on its own against every request
// a page makes, so one filter of blocks costs a request half what three
// smaller ones did; compiling it takes a sixth more memory at its peak.
constexpr size_t rules_per_filter = 150000;
// Filters of earlier lists serve while those of the new lists compile, when
// no page has loaded for this many checks, this far apart: compiling takes
// seconds of both cores.
constexpr unsigned quiet_check_s = 2;
constexpr int quiet_checks_needed = 3;
// With no filters at all, the sites' pages wait for them, as in uBlock
// Origin, but no longer than this: the system's lists compile in some 10 s
// on two busy cores.
constexpr unsigned longest_hold_s = 30;
// Where the program installed finds the filters compiled when it was.
constexpr const char* system_folder = "/var/cache/talvira/content-filters";

constexpr const char* content_key = "talvira-content-blocker";
constexpr const char* no_blocking_label = "Не блокировать на этом сайте";
constexpr const char* start_page = "talvira:start";
// Should the engine's filter stop a page our own reading of the lists does
// not name.
constexpr const char* unnamed_list = "списки опасных сайтов uBlock Origin и URLhaus";

// Where Debian's uBlock Origin packages keep their lists.
constexpr const char* asset_folders[] = {
  "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets",
  "/usr/share/chromium/extensions/ublock-origin/assets",
};


// Filters kept in a store, and what they were made of.
struct Kept {
  size_t filters = 0;
  bool pages = false;
  bool fit = false;  // made from the lists as they are now
};

enum class Source { none, own, installed };

// What a background job reads and makes; handed back to the main loop.
struct Job {
  std::vector<List> lists;
  std::string note_path, installed_note_path;
  // Read: the lists as they are now, and the filters to use now: kept ones
  // made of them, or else ones of earlier lists while they are made anew.
  std::string note;
  Source kept_from = Source::none;
  Kept kept;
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

// Never taken down: at exit the engine that made its filters may already be
// gone.
Blocker& blocker()
{
  static Blocker* b = new Blocker;
  return *b;
}

std::string filter_id(size_t i)
{
  return "filter-" + std::to_string(i);
}

constexpr const char* pages_id = "pages";

bool is_site(const std::string& uri)
{
  return uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0;
}

std::string uri_of(WebKitWebView* view)
{
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

std::string read_file(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `work` on a thread of its own at a low priority, then `done` on the
// main loop. Not a thread of GLib's pool: the priority stays with the thread.
void in_background(std::unique_ptr<Job> job, void (*work)(Job&), void (*done)(std::unique_ptr<Job>))
{
  struct Run {
    std::unique_ptr<Job> job;
    void (*done)(std::unique_ptr<Job>);
  };
  auto* run = new Run{std::move(job), done};
  std::thread([run, work] {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
    work(*run->job);
    g_idle_add(
        [](gpointer data) -> gboolean {
          std::unique_ptr<Run> finished(static_cast<Run*>(data));
          finished->done(std::move(finished->job));
          finished.reset();
          // The lists' text and what was made of it leave the thread's
          // arena free but kept, some megabytes, for the rest of the run.
          malloc_trim(0);
          return G_SOURCE_REMOVE;
        },
        run);
  }).detach();
}

// --- the filters in the views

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

// --- holding the sites' pages until there are filters

void stop_holding()
{
  Blocker& b = blocker();
  b.holding = false;
  if (b.hold_timer)
    g_source_remove(b.hold_timer);
  b.hold_timer = 0;
  for (const auto& decision : std::exchange(b.held, {}))
    webkit_policy_decision_use(decision.get());
}

void start_holding()
{
  Blocker& b = blocker();
  if (b.holding)
    return;
  b.holding = true;
  b.hold_timer = g_timeout_add_seconds(longest_hold_s, [](gpointer) -> gboolean {
    blocker().hold_timer = 0;
    stop_holding();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

bool wanted_on(const std::string& uri)
{
  return !site::for_run().content_blocking.covers(uri);
}

// The view's record, once the blocker knows the view.
PageState* state_of(WebKitWebView* view)
{
  PageState* state = page_state::find(view);
  return state && state->blocking.content ? state : nullptr;
}

Content& content_of(WebKitWebView* view)
{
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  if (auto* known = static_cast<Content*>(g_object_get_data(G_OBJECT(manager), content_key)))
    return *known;
  auto* content = new Content;
  content->manager = manager;
  blocker().contents.push_back(content);
  g_object_set_data_full(G_OBJECT(manager), content_key, content, [](gpointer p) {
    auto* content = static_cast<Content*>(p);
    auto& contents = blocker().contents;
    contents.erase(std::remove(contents.begin(), contents.end(), content), contents.end());
    delete content;
  });
  set_filters(*content, wanted_on(uri_of(view)));
  if (blocker().pages)
    webkit_user_content_manager_add_filter(manager, blocker().pages.get());
  return *content;
}

// --- compiling and keeping

void forget_kept_from(size_t first)
{
  Blocker& b = blocker();
  webkit_user_content_filter_store_fetch_identifiers(
      b.store.get(), nullptr,
      [](GObject* store, GAsyncResult* result, gpointer data) {
        const size_t first = GPOINTER_TO_SIZE(data);
        const owned::Strv ids(webkit_user_content_filter_store_fetch_identifiers_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(store), result));
        for (gchar** id = ids.get(); id && *id; ++id) {
          bool kept = first > 0 && g_strcmp0(*id, pages_id) == 0;
          for (size_t i = 0; i < first && !kept; ++i)
            kept = filter_id(i) == *id;
          // The engine removes nothing without a callback to tell.
          if (!kept)
            webkit_user_content_filter_store_remove(
                WEBKIT_USER_CONTENT_FILTER_STORE(store), *id, nullptr,
                [](GObject* store, GAsyncResult* result, gpointer) {
                  GError* error = nullptr;
                  webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result,
                                                                 &error);
                  const owned::Error failed(error);
                },
                nullptr);
        }
      },
      GSIZE_TO_POINTER(first));
}

void all_compiled()
{
  Blocker& b = blocker();
  if (b.replacing) {
    // Should a new filter fail, the earlier lists' stay, whole.
    if (!b.failed && !b.fresh.empty())
      replace_filters();
    b.fresh.clear();
    b.replacing = false;
  }
  b.urgent = false;
  stop_holding();
  if (b.failed)
    return;
  const std::string note = b.note + "filters " + std::to_string(b.filters.size()) + (b.pages ? " pages" : "") + "\n";
  g_file_set_contents((b.folder + "/lists").c_str(), note.data(), static_cast<gssize>(note.size()), nullptr);
  forget_kept_from(b.filters.size());
}

void compile_next();

void on_compiled(GObject* store, GAsyncResult* result, gpointer)
{
  GError* error = nullptr;
  const owned::ContentFilter filter(
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error));
  const owned::Error failed(error);
  if (filter) {
    install(filter.get());
  } else {
    // A list the engine will not take: the other filters still work.
    g_warning("content filter not compiled: %s", failed->message);
    ++blocker().failed;
  }
  compile_next();
}

bool quiet()
{
  for (PageState* state : blocker().views)
    if (webkit_web_view_is_loading(state->view))
      return false;
  return true;
}

// Runs `then` once no page has been loading for a while, or at once for
// tests.
void when_quiet(void (*then)(), int checks = quiet_checks_needed)
{
  Blocker& b = blocker();
  if (b.compile_at_once || b.urgent) {
    then();
    return;
  }
  if (b.quiet_timer)
    g_source_remove(b.quiet_timer);
  b.quiet_checks = 0;
  b.quiet_checks_needed = checks;
  b.when_quiet = then;
  b.quiet_timer = g_timeout_add_seconds(quiet_check_s, [](gpointer) -> gboolean {
    Blocker& b = blocker();
    b.quiet_checks = quiet() ? b.quiet_checks + 1 : 0;
    if (b.quiet_checks < b.quiet_checks_needed)
      return G_SOURCE_CONTINUE;
    b.quiet_timer = 0;
    b.when_quiet();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

size_t compiled()
{
  const Blocker& b = blocker();
  return (b.replacing ? b.fresh.size() : b.filters.size()) + b.failed;
}

void compile_next()
{
  Blocker& b = blocker();
  const size_t done = compiled();
  if (done >= b.pending.size()) {
    b.pending.clear();
    all_compiled();
    return;
  }
  when_quiet([] {
    Blocker& b = blocker();
    const size_t next = compiled();
    std::string& json = b.pending[next];
    const owned::Bytes source(g_bytes_new_take(g_strndup(json.data(), json.size()), json.size()));
    std::string().swap(json);
    webkit_user_content_filter_store_save(b.store.get(), filter_id(next).c_str(), source.get(), nullptr, on_compiled,
                                          nullptr);
  });
}

content_filter::Converter::Use use_of(const List& list)
{
  return list.use == List::Use::dangerous ? content_filter::Converter::Use::dangerous
                                          : content_filter::Converter::Use::ads;
}

void convert(Job& job)
{
  content_filter::Converter converter;
  for (const List& list : job.lists)
    converter.add_list(read_file(list.path), use_of(list));
  job.filters = converter.filters(rules_per_filter);
}

// The dangerous pages' filter is small, and compiled at once at the first
// start: the rest waits for a quiet moment.
void compile_pages(const std::string& json)
{
  Blocker& b = blocker();
  b.pages_expected = true;
  const owned::Bytes source(g_bytes_new(json.data(), json.size()));
  webkit_user_content_filter_store_save(
      b.store.get(), pages_id, source.get(), nullptr,
      [](GObject* store, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        const owned::ContentFilter filter(
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error));
        const owned::Error failed(error);
        if (!filter) {
          g_warning("dangerous pages' filter not compiled: %s", failed->message);
          blocker().pages_expected = false;
          return;
        }
        install_pages(filter.get());
      },
      nullptr);
}

void on_converted(std::unique_ptr<Job> job)
{
  Blocker& b = blocker();
  b.pending = std::move(job->filters);
  b.expected = b.pending.size();
  b.failed = 0;
  if (b.pending.empty()) {
    stop_holding();
    b.replacing = false;
    return;
  }
  compile_next();
}

void convert_and_compile()
{
  auto job = std::make_unique<Job>();
  job->lists = blocker().lists;
  in_background(std::move(job), convert, on_converted);
}

// Once the browser is idle: the dangerous pages' filter first, should it be
// due, then the rest.
void compile_anew()
{
  when_quiet([] {
    Blocker& b = blocker();
    if (!b.pages_json.empty())
      compile_pages(b.pages_json);
    std::string().swap(b.pages_json);
    convert_and_compile();
  });
}

// The dangerous pages' filter made anew from the lists, at once.
void make_pages_filter()
{
  auto job = std::make_unique<Job>();
  job->lists = blocker().lists;
  in_background(
      std::move(job),
      [](Job& job) {
        content_filter::Converter pages;
        for (const List& list : job.lists)
          if (list.use == List::Use::dangerous)
            pages.add_list(read_file(list.path), content_filter::Converter::Use::dangerous);
        job.pages = pages.page_filter();
      },
      [](std::unique_ptr<Job> job) {
        if (!job->pages.empty())
          compile_pages(job->pages);
      });
}

// No filters to use: the sites' pages wait while the filters are made, at
// once.
void compile_first()
{
  Blocker& b = blocker();
  start_holding();
  b.urgent = true;
  if (!b.pages && !b.pages_json.empty())
    compile_pages(b.pages_json);
  else if (!b.pages)
    make_pages_filter();
  std::string().swap(b.pages_json);
  convert_and_compile();
}

// What is still loading of the kept filters.
struct Loading {
  size_t left;
  bool current;
};

// All the kept filters are loaded, or failed to.
void kept_loaded(GObject* store, bool current)
{
  Blocker& b = blocker();
  if (!b.failed) {
    stop_holding();
    if (!current) {
      // Earlier lists' filters: in use while the lists' own are made when
      // the browser is idle.
      b.replacing = true;
      compile_anew();
    } else if (store == G_OBJECT(b.store.get())) {
      forget_kept_from(b.filters.size());
    }
    return;
  }
  // Something took the kept filters away (or a newer engine reads them no
  // more): made anew, all of them, before the sites' pages.
  for (Content* content : b.contents)
    set_filters(*content, false);
  b.filters.clear();
  b.failed = 0;
  b.replacing = false;
  for (PageState* state : b.views)
    state->blocking.content->filters_on = wanted_on(uri_of(state->view));
  compile_first();
}

// Loads the filters kept in `store`; `current` when they were made from the
// lists as they are now, else they serve until those are made.
void load_kept(WebKitUserContentFilterStore* store, const Kept& kept, bool current)
{
  Blocker& b = blocker();
  b.expected = kept.filters;
  b.pages_expected = kept.pages;
  auto* loading = new Loading{kept.filters + (kept.pages ? 1 : 0), current};
  if (kept.pages)
    webkit_user_content_filter_store_load(
        store, pages_id, nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
          auto* loading = static_cast<Loading*>(data);
          const owned::ContentFilter filter(
              webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr));
          if (filter)
            install_pages(filter.get());
          else
            blocker().pages_expected = false;
          if (--loading->left)
            return;
          const bool current = loading->current;
          delete loading;
          kept_loaded(store, current);
        },
        loading);
  for (size_t i = 0; i < kept.filters; ++i)
    webkit_user_content_filter_store_load(
        store, filter_id(i).c_str(), nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
          auto* loading = static_cast<Loading*>(data);
          const owned::ContentFilter filter(
              webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr));
          if (filter)
            install(filter.get());
          else
            ++blocker().failed;
          if (--loading->left)
            return;
          const bool current = loading->current;
          delete loading;
          kept_loaded(store, current);
        },
        loading);
}

// --- reading the lists at start

// What a store's note says of the filters it keeps, for the lists' `note`.
Kept kept_in(const std::string& note_path, const std::string& note)
{
  Kept kept;
  const std::string text = read_file(note_path);
  const std::string format = std::string(note_format) + "\n";
  if (text.compare(0, format.size(), format) != 0)
    return kept;
  const size_t counts = text.rfind("\nfilters ");
  if (counts == std::string::npos)
    return kept;
  kept.filters = std::strtoul(text.c_str() + counts + 9, nullptr, 10);
  kept.pages = text.find(" pages", counts) != std::string::npos;
  kept.fit = text.compare(0, counts + 1, note) == 0 && counts + 1 == note.size();
  return kept;
}

// The lists present on the system, and the note that names them as they are
// now: a list changed or replaced has another size or time.
std::string note_of(std::vector<List>& lists)
{
  std::vector<List> present;
  std::string note = std::string(note_format) + "\n";
  note += "engine " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
          "." + std::to_string(webkit_get_micro_version()) + "\n";
  for (const List& list : lists) {
    GStatBuf st;
    if (g_stat(list.path.c_str(), &st) != 0)
      continue;
    present.push_back(list);
    note += list.path + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
            std::to_string(st.st_mtim.tv_nsec) + "\n";
  }
  lists = present;
  return note;
}

// Our own reading of the lists of dangerous sites, for the warning page.
void read_dangerous(Job& job)
{
  auto dangerous = std::make_unique<content_filter::BadSites>();
  for (const List& list : job.lists)
    if (list.use == List::Use::dangerous)
      dangerous->add_list(list.name, read_file(list.path));
  job.dangerous = std::move(dangerous);
}

void read_lists(Job& job)
{
  job.note = note_of(job.lists);
  if (job.lists.empty())
    return;

  // Our own, then the installed ones; failing filters of the lists as they
  // are now, those of earlier lists.
  const Kept own = kept_in(job.note_path, job.note);
  const Kept installed = job.installed_note_path.empty() ? Kept{} : kept_in(job.installed_note_path, job.note);
  if (own.fit && own.filters > 0)
    job.kept = own, job.kept_from = Source::own;
  else if (installed.fit && installed.filters > 0)
    job.kept = installed, job.kept_from = Source::installed;
  else if (installed.filters > 0)
    job.kept = installed, job.kept_from = Source::installed;
  else if (own.filters > 0)
    job.kept = own, job.kept_from = Source::own;
  // Kept filters go in at once, the pages waiting for them: the lists are
  // read for the warning page afterwards.
  if (job.kept.fit)
    return;
  read_dangerous(job);
  content_filter::Converter pages;
  for (const List& list : job.lists)
    if (list.use == List::Use::dangerous)
      pages.add_list(read_file(list.path), content_filter::Converter::Use::dangerous);
  job.pages = pages.page_filter();
}

void on_lists_read(std::unique_ptr<Job> job)
{
  Blocker& b = blocker();
  b.lists = job->lists;
  b.note = job->note;
  b.dangerous = std::move(job->dangerous);
  const std::string own_note = b.folder + "/lists";
  if (b.lists.empty()) {
    stop_holding();
    // The lists were taken off the system: so are the filters made of them.
    if (g_file_test(own_note.c_str(), G_FILE_TEST_EXISTS)) {
      g_unlink(own_note.c_str());
      forget_kept_from(0);
    }
    return;
  }
  b.pages_json = std::move(job->pages);
  if (!b.dangerous) {
    auto reading = std::make_unique<Job>();
    reading->lists = b.lists;
    in_background(std::move(reading), read_dangerous,
                  [](std::unique_ptr<Job> job) { blocker().dangerous = std::move(job->dangerous); });
  }
  if (job->kept_from == Source::installed && job->kept.fit) {
    // Ours are of no more use.
    if (g_file_test(own_note.c_str(), G_FILE_TEST_EXISTS)) {
      g_unlink(own_note.c_str());
      forget_kept_from(0);
    }
  } else if (job->kept_from == Source::own && !job->kept.fit) {
    // Ours are remade in their own place: without the note they are not
    // taken for either lists' should the browser stop halfway.
    g_unlink(own_note.c_str());
  }
  if (job->kept_from != Source::none) {
    load_kept(job->kept_from == Source::own ? b.store.get() : b.installed_store.get(), job->kept, job->kept.fit);
    return;
  }
  compile_first();
}


// --- the view's own events

void follow_site(PageState& state)
{
  set_filters(*state.blocking.content, wanted_on(uri_of(state.view)));
}

// The page's own load: the filters follow its site as soon as the engine
// names it, before the page asks for anything of its own (the engine
// gives no main frame's navigation apart from a frame's before that).
}  // namespace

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
  state->blocking.blocked = 0;
  state->blocking.changed.emit(0);
}

namespace {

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
  Blocker& b = blocker();
  if (!b.holding || !is_site(uri))
    return FALSE;
  b.held.emplace_back(WEBKIT_POLICY_DECISION(g_object_ref(decision)));
  return TRUE;
}

gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data)
{
  if (g_strcmp0(webkit_user_message_get_name(message), web_process::blocked_message) != 0)
    return FALSE;
  auto* state = static_cast<PageState*>(data);
  GVariant* page = webkit_user_message_get_parameters(message);
  // A page the view has already left is not this one's count.
  if (page && g_variant_is_of_type(page, G_VARIANT_TYPE_STRING) && uri_of(view) == g_variant_get_string(page, nullptr)) {
    ++state->blocking.blocked;
    state->blocking.changed.emit(state->blocking.blocked);
  }
  return TRUE;
}

void on_no_blocking(GSimpleAction*, GVariant*, gpointer data)
{
  auto* view = WEBKIT_WEB_VIEW(data);
  const std::string uri = uri_of(view);
  site::Exceptions& exceptions = site::for_run().content_blocking;
  if (exceptions.covers(uri))
    exceptions.remove(uri);
  else
    exceptions.add(uri);
  if (PageState* state = state_of(view))
    follow_site(*state);
  // Once the menu is gone; the page comes again as it now should be.
  g_idle_add(
      [](gpointer v) -> gboolean {
        const owned::Object<WebKitWebView> held(WEBKIT_WEB_VIEW(v));
        webkit_web_view_reload(held.get());
        return G_SOURCE_REMOVE;
      },
      owned::ref(view).release());
}

}  // namespace

std::vector<List> system_lists()
{
  for (const char* folder : asset_folders) {
    const std::string base = folder;
    if (!g_file_test((base + "/thirdparties/easylist/easylist.txt").c_str(), G_FILE_TEST_EXISTS))
      continue;
    return {
      {List::Use::ads, base + "/thirdparties/easylist/easylist.txt", "EasyList"},
      {List::Use::ads, base + "/thirdparties/easylist/easyprivacy.txt", "EasyPrivacy"},
      {List::Use::dangerous, base + "/ublock/badware.min.txt",
       "uBlock Origin: сайты, опасные для компьютера, и мошеннические сайты"},
      {List::Use::dangerous, base + "/thirdparties/urlhaus-filter/urlhaus-filter-online.txt",
       "URLhaus: адреса, с которых распространяются вредоносные программы"},
    };
  }
  return {};
}

void use_lists(std::vector<List> lists)
{
  Blocker& b = blocker();
  b.lists = std::move(lists);
  b.lists_given = true;
  b.compile_at_once = true;
}

void use_lists_as_installed(std::vector<List> lists, std::string compiled)
{
  Blocker& b = blocker();
  b.lists = std::move(lists);
  b.lists_given = true;
  b.installed = std::move(compiled);
  b.installed_given = true;
  b.compile_at_once = false;
}

std::string installed_folder()
{
  const std::string build = web_process::own_folder("content-filters", "");
  return build.rfind(TALVIRA_BUILD_DIR, 0) == 0 ? build : system_folder;
}

void attach_to_context(WebKitWebContext*)
{
  Blocker& b = blocker();
  b.folder = engine::cache_folder() + "/content-filters";
  engine::make_private_folder(b.folder);
  b.store.reset(webkit_user_content_filter_store_new(b.folder.c_str()));
  auto job = std::make_unique<Job>();
  job->lists = b.lists_given ? b.lists : system_lists();
  job->note_path = b.folder + "/lists";
  // The tests' own lists are never the installed ones.
  if (!b.installed_given && !b.lists_given)
    b.installed = installed_folder();
  if (!b.installed.empty() && g_file_test((b.installed + "/lists").c_str(), G_FILE_TEST_EXISTS)) {
    b.installed_store.reset(webkit_user_content_filter_store_new(b.installed.c_str()));
    job->installed_note_path = b.installed + "/lists";
  }
  // The sites' pages wait until the blocker knows what it has, and has it
  // in place; in a moment where the filters are kept.
  if (!job->lists.empty())
    start_holding();
  in_background(std::move(job), read_lists, on_lists_read);
}

namespace {

bool save_now(WebKitUserContentFilterStore* store, const std::string& id, const std::string& json)
{
  struct Saving {
    GMainLoop* loop;
    bool saved = false;
  } saving{g_main_loop_new(nullptr, FALSE)};
  const owned::Bytes source(g_bytes_new(json.data(), json.size()));
  webkit_user_content_filter_store_save(
      store, id.c_str(), source.get(), nullptr,
      [](GObject* store, GAsyncResult* result, gpointer data) {
        auto* saving = static_cast<Saving*>(data);
        GError* error = nullptr;
        const owned::ContentFilter filter(
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error));
        const owned::Error failed(error);
        if (!filter)
          g_printerr("content filter not compiled: %s\n", failed->message);
        saving->saved = filter != nullptr;
        g_main_loop_quit(saving->loop);
      },
      &saving);
  g_main_loop_run(saving.loop);
  g_main_loop_unref(saving.loop);
  return saving.saved;
}

void remove_folder(const std::string& folder)
{
  if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir))
      g_unlink((folder + "/" + name).c_str());
    g_dir_close(dir);
  }
  g_rmdir(folder.c_str());
}

}  // namespace

bool compile_into(const std::string& folder, const std::vector<List>& given)
{
  std::vector<List> lists = given;
  const std::string note = note_of(lists);
  const std::string made = folder + ".new";
  remove_folder(made);
  if (g_mkdir_with_parents(made.c_str(), 0755) != 0)
    return false;
  std::string counts = "filters 0\n";
  if (!lists.empty()) {
    Job job;
    job.lists = lists;
    convert(job);
    content_filter::Converter pages;
    for (const List& list : lists)
      if (list.use == List::Use::dangerous)
        pages.add_list(read_file(list.path), content_filter::Converter::Use::dangerous);
    job.pages = pages.page_filter();
    const owned::Object<WebKitUserContentFilterStore> store(webkit_user_content_filter_store_new(made.c_str()));
    for (size_t i = 0; i < job.filters.size(); ++i)
      if (!save_now(store.get(), filter_id(i), job.filters[i])) {
        remove_folder(made);
        return false;
      }
    const bool pages_saved = !job.pages.empty() && save_now(store.get(), pages_id, job.pages);
    counts = "filters " + std::to_string(job.filters.size()) + (pages_saved ? " pages" : "") + "\n";
  }
  const std::string text = note + counts;
  if (!g_file_set_contents((made + "/lists").c_str(), text.data(), static_cast<gssize>(text.size()), nullptr))
    return false;
  // Read by every user of the machine.
  if (GDir* dir = g_dir_open(made.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir))
      g_chmod((made + "/" + name).c_str(), 0644);
    g_dir_close(dir);
  }
  g_chmod(made.c_str(), 0755);
  // The new folder in place of the old in one step: a browser that has the
  // old filters open keeps them, one that starts finds the old or the new.
  if (g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
    if (renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0)
      return false;
    remove_folder(made);
    return true;
  }
  return g_rename(made.c_str(), folder.c_str()) == 0;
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
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), state);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
}

bool filters_ready()
{
  const Blocker& b = blocker();
  return b.expected > 0 && !b.replacing && b.filters.size() == b.expected && b.pending.empty() &&
         (b.pages || !b.pages_expected);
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
                        network_duties::user_loads(view, start_page);
                        webkit_web_view_load_uri(view, start_page);
                      }},
                     {"proceed", [view, uri] {
                        site::for_run().dangerous_sites.add(uri);
                        if (PageState* state = state_of(view))
                          set_pages(*state->blocking.content, false);
                        network_duties::user_loads(view, uri);
                        webkit_web_view_load_uri(view, uri.c_str());
                      }}});
  return true;
}

sigc::signal<void, int>& blocked_changed(WebKitWebView* view)
{
  attach_to_view(view);
  return state_of(view)->blocking.changed;
}

void add_menu_item(WebKitWebView* view, WebKitContextMenu* menu)
{
  const std::string uri = uri_of(view);
  if (blocker().filters.empty() || !is_site(uri) || error_pages::showing(view))
    return;
  const owned::Object<GSimpleAction> action(g_simple_action_new_stateful(
      "talvira-no-blocking", nullptr, g_variant_new_boolean(site::for_run().content_blocking.covers(uri))));
  // The action dies with the menu; the view outlives any menu of its own.
  g_signal_connect(action.get(), "activate", G_CALLBACK(on_no_blocking), view);
  webkit_context_menu_append(
      menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), no_blocking_label, nullptr));
}

}  // namespace content_blocker

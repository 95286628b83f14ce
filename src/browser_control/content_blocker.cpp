#include "browser_control/content_blocker.h"

#include "browser_control/engine.h"
#include "browser_control/engine_owned.h"
#include "browser_control/error_pages.h"
#include "browser_control/page_state.h"
#include "browser_control/web_process_messages.h"
#include "browser_control/network_duties.h"
#include "content_filter/bad_sites.h"
#include "content_filter/converter.h"
#include "site/rules.h"
#include "site/site.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>

#include <malloc.h>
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
constexpr const char* note_format = "talvira content filters 4";
// The engine's most. It weighs each filter on its own against every request
// a page makes, so one filter of blocks costs a request half what three
// smaller ones did; compiling it takes a sixth more memory at its peak.
constexpr size_t rules_per_filter = 150000;
// The first start compiles when no page has loaded for this many checks,
// this far apart: compiling takes seconds of both cores. The dangerous
// pages' small filter goes first, after a shorter wait.
constexpr unsigned quiet_check_s = 2;
constexpr int quiet_checks_needed = 3;
constexpr int quiet_checks_for_pages = 2;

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


// What a background job reads and makes; handed back to the main loop.
struct Job {
  std::vector<List> lists;
  std::string note_path;
  // Read: the lists as they are now, and whether the filters kept were
  // made from them.
  std::string note;
  bool kept_filters_fit = false;
  size_t kept_filters = 0;
  bool kept_pages = false;
  std::unique_ptr<content_filter::BadSites> dangerous;
  // Converted: the filters to compile, and the dangerous pages' own.
  std::vector<std::string> filters;
  std::string pages;
};

struct Blocker {
  std::vector<List> lists;
  bool lists_given = false;
  bool compile_at_once = false;
  std::string folder;
  owned::Object<WebKitUserContentFilterStore> store;
  std::vector<owned::ContentFilter> filters;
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
  b.pages.reset(webkit_user_content_filter_ref(filter));
  for (Content* content : b.contents)
    if (content->pages_on)
      webkit_user_content_manager_add_filter(content->manager, filter);
}

void install(WebKitUserContentFilter* filter)
{
  Blocker& b = blocker();
  b.filters.emplace_back(webkit_user_content_filter_ref(filter));
  for (Content* content : b.contents)
    if (content->filters_on)
      webkit_user_content_manager_add_filter(content->manager, filter);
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
  if (b.compile_at_once) {
    then();
    return;
  }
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

void compile_next()
{
  Blocker& b = blocker();
  const size_t done = b.filters.size() + b.failed;
  if (done >= b.pending.size()) {
    b.pending.clear();
    all_compiled();
    return;
  }
  when_quiet([] {
    Blocker& b = blocker();
    const size_t next = b.filters.size() + b.failed;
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
  compile_next();
}

void compile_anew()
{
  when_quiet([] {
    auto job = std::make_unique<Job>();
    job->lists = blocker().lists;
    in_background(std::move(job), convert, on_converted);
  });
}

void load_kept(size_t count, bool pages)
{
  Blocker& b = blocker();
  b.expected = count;
  b.pages_expected = pages;
  if (pages)
    webkit_user_content_filter_store_load(
        b.store.get(), pages_id, nullptr,
        [](GObject* store, GAsyncResult* result, gpointer) {
          const owned::ContentFilter filter(
              webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr));
          if (!filter) {
            blocker().pages_expected = false;
            return;
          }
          install_pages(filter.get());
        },
        nullptr);
  auto* left = new size_t(count);
  for (size_t i = 0; i < count; ++i)
    webkit_user_content_filter_store_load(
        b.store.get(), filter_id(i).c_str(), nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
          auto* left = static_cast<size_t*>(data);
          const owned::ContentFilter filter(
              webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr));
          if (filter) {
            install(filter.get());
          } else {
            ++blocker().failed;
          }
          if (--*left)
            return;
          delete left;
          Blocker& b = blocker();
          if (!b.failed) {
            forget_kept_from(b.filters.size());
            return;
          }
          // Something took the kept filters away: made anew, all of them.
          for (Content* content : b.contents)
            set_filters(*content, false);
          b.filters.clear();
          b.failed = 0;
          for (PageState* state : b.views)
            state->blocking.content->filters_on = wanted_on(uri_of(state->view));
          compile_anew();
          if (!b.pages) {
            // The pages' filter went too: made again from the lists.
            auto job = std::make_unique<Job>();
            job->lists = b.lists;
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
        },
        left);
}

// --- reading the lists at start

void read_lists(Job& job)
{
  std::vector<List> present;
  std::string note = std::string(note_format) + "\n";
  for (const List& list : job.lists) {
    GStatBuf st;
    if (g_stat(list.path.c_str(), &st) != 0)
      continue;
    present.push_back(list);
    note += list.path + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
            std::to_string(st.st_mtim.tv_nsec) + "\n";
  }
  job.lists = present;
  job.note = note;
  if (present.empty())
    return;
  auto dangerous = std::make_unique<content_filter::BadSites>();
  for (const List& list : present)
    if (list.use == List::Use::dangerous)
      dangerous->add_list(list.name, read_file(list.path));
  job.dangerous = std::move(dangerous);

  const std::string kept = read_file(job.note_path);
  const std::string count_line = kept.size() > note.size() ? kept.substr(note.size()) : "";
  if (kept.compare(0, note.size(), note) == 0 && count_line.rfind("filters ", 0) == 0) {
    job.kept_filters = std::strtoul(count_line.c_str() + 8, nullptr, 10);
    job.kept_pages = count_line.find(" pages") != std::string::npos;
    job.kept_filters_fit = job.kept_filters > 0;
  }
  if (job.kept_filters_fit)
    return;
  content_filter::Converter pages;
  for (const List& list : present)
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
  if (b.lists.empty()) {
    // The lists were taken off the system: so are the filters made of them.
    if (g_file_test((b.folder + "/lists").c_str(), G_FILE_TEST_EXISTS)) {
      g_unlink((b.folder + "/lists").c_str());
      forget_kept_from(0);
    }
    return;
  }
  if (job->kept_filters_fit) {
    load_kept(job->kept_filters, job->kept_pages);
    return;
  }
  b.pages_json = std::move(job->pages);
  when_quiet(
      [] {
        Blocker& b = blocker();
        if (!b.pages_json.empty())
          compile_pages(b.pages_json);
        std::string().swap(b.pages_json);
        compile_anew();
      },
      quiet_checks_for_pages);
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
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED)
    follow_site(*state);
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  // The dangerous page the user let in is in: the next is stopped again.
  set_pages(*state->blocking.content, true);
  state->blocking.blocked = 0;
  state->blocking.changed.emit(0);
}

namespace {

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

void attach_to_context(WebKitWebContext*)
{
  Blocker& b = blocker();
  b.folder = engine::cache_folder() + "/content-filters";
  engine::make_private_folder(b.folder);
  b.store.reset(webkit_user_content_filter_store_new(b.folder.c_str()));
  auto job = std::make_unique<Job>();
  job->lists = b.lists_given ? b.lists : system_lists();
  job->note_path = b.folder + "/lists";
  in_background(std::move(job), read_lists, on_lists_read);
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
}

bool filters_ready()
{
  const Blocker& b = blocker();
  return b.expected > 0 && b.filters.size() == b.expected && b.pending.empty() && (b.pages || !b.pages_expected);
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

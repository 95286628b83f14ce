// The engine's store of compiled filters: the user's own, and the one
// compiled when the program was built or installed; which of their filters
// serve at start, and what is kept of them once the lists' own are made.
#include "engine/blocking/blocker.h"

#include "engine/core/engine.h"
#include "engine/core/page_state.h"
#include "engine/web_process/web_process.h"

#include <glib/gstdio.h>

namespace content_blocker {

namespace {

// Where the program installed finds the filters compiled when it was.
constexpr const char* system_folder = "/var/cache/talvira/content-filters";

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

// One of the kept filters loaded, or not; the last one done goes on.
void one_loaded(GObject* store, std::unique_ptr<Loading>& loading)
{
  if (--loading->left) {
    loading.release();
    return;
  }
  kept_loaded(store, loading->current);
}

// Loads the filters kept in `store`; `current` when they were made from the
// lists as they are now, else they serve until those are made.
void load_kept(WebKitUserContentFilterStore* store, const content_filter::Kept& kept, bool current)
{
  Blocker& b = blocker();
  b.expected = kept.filters;
  b.pages_expected = kept.pages;
  auto* loading = new Loading{kept.filters + (kept.pages ? 1 : 0), current};
  if (kept.pages)
    webkit_user_content_filter_store_load(
        store, pages_id, nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Loading> loading(static_cast<Loading*>(data));
          const owned::ContentFilter filter(
              webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr));
          if (filter)
            install_pages(filter.get());
          else
            blocker().pages_expected = false;
          one_loaded(store, loading);
        },
        loading);
  for (size_t i = 0; i < kept.filters; ++i)
    webkit_user_content_filter_store_load(
        store, filter_id(i).c_str(), nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Loading> loading(static_cast<Loading*>(data));
          const owned::ContentFilter filter(
              webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr));
          if (filter)
            install(filter.get());
          else
            ++blocker().failed;
          one_loaded(store, loading);
        },
        loading);
}

// The user's note taken away, and the filters it named with it.
void forget_own(const std::string& own_note)
{
  if (g_file_test(own_note.c_str(), G_FILE_TEST_EXISTS)) {
    g_unlink(own_note.c_str());
    forget_kept_from(0);
  }
}

}  // namespace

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
    forget_own(own_note);
    return;
  }
  b.pages_json = std::move(job->pages);
  if (!b.dangerous) {
    auto reading = std::make_unique<Job>();
    reading->lists = b.lists;
    in_background(std::move(reading), read_dangerous,
                  [](std::unique_ptr<Job> job) { blocker().dangerous = std::move(job->dangerous); });
  }
  using content_filter::Source;
  if (job->kept_from == Source::installed && job->kept.fit) {
    // Ours are of no more use.
    forget_own(own_note);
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

void keep_compiled()
{
  Blocker& b = blocker();
  const std::string note = content_filter::note_for(b.note, b.filters.size(), b.pages != nullptr);
  g_file_set_contents((b.folder + "/lists").c_str(), note.data(), static_cast<gssize>(note.size()), nullptr);
  forget_kept_from(b.filters.size());
}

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

}  // namespace content_blocker

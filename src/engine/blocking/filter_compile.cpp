// The filters made anew from the lists: converted on a thread, then
// compiled by the engine one by one, once no page has been loading for a
// while, or at once when nothing filters the pages yet.
#include "engine/blocking/blocker.h"

#include "engine/core/page_state.h"

namespace content_blocker {

namespace {

// Filters of earlier lists serve while those of the new lists compile, when
// no page has loaded for this many checks, this far apart: compiling takes
// seconds of both cores.
constexpr unsigned quiet_check_s = 2;
constexpr int quiet_checks_needed = 3;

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
  keep_compiled();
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

// The dangerous pages' filter made anew from the lists, at once.
void make_pages_filter()
{
  auto job = std::make_unique<Job>();
  job->lists = blocker().lists;
  in_background(
      std::move(job), [](Job& job) { job.pages = pages_filter_of(job.lists); },
      [](std::unique_ptr<Job> job) {
        if (!job->pages.empty())
          compile_pages(job->pages);
      });
}

}  // namespace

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

}  // namespace content_blocker

#include "engine/blocking/blocker.h"

#include <glib.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace content_blocker {

Blocker& blocker()
{
  static Blocker* b = new Blocker;
  return *b;
}

std::string filter_id(size_t i)
{
  return "filter-" + std::to_string(i);
}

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

// Not a thread of GLib's pool: the priority stays with the thread.
void in_background(std::unique_ptr<Job> job, void (*work)(Job&), void (*done)(std::unique_ptr<Job>))
{
  struct Run {
    std::unique_ptr<Job> job;
    void (*done)(std::unique_ptr<Job>);
  };
  auto run = std::make_unique<Run>(Run{std::move(job), done});
  std::thread([run = std::move(run), work]() mutable {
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
        run.release());
  }).detach();
}

}  // namespace content_blocker

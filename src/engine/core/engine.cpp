#include "engine/core/engine.h"

#include "engine/blocking/content_blocker.h"
#include "engine/core/drawing.h"
#include "engine/core/engine_owned.h"
#include "engine/navigation/network_duties.h"
#include "engine/web_process/web_process.h"

#include <gio/gio.h>
#include <glibmm/miscutils.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace engine {
namespace {

constexpr const char* program_folder = "talvira";
constexpr const char* start_page_resource = "/org/example/talvira/start/start.html";

std::string user_folder(const char* base)
{
  return Glib::build_filename(base, program_folder);
}

// A quarter of the machine's memory, between 1 and 4 GiB: a page that grows
// without end is ended long before the machine is out of memory.
unsigned default_memory_limit()
{
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  const unsigned long long total_mib =
      pages > 0 && page_size > 0 ? static_cast<unsigned long long>(pages) * page_size / (1024 * 1024) : 4096;
  return static_cast<unsigned>(std::clamp<unsigned long long>(total_mib / 4, 1024, 4096));
}

unsigned memory_limit_mib = 0;

// Not for other pages to load or frame: only the browser opens its pages.
constexpr const char* own_page_headers[][2] = {
  {"Content-Security-Policy", "frame-ancestors 'none'"},
  {"X-Frame-Options", "DENY"},
};

void serve_start_page(WebKitURISchemeRequest* request, gpointer)
{
  if (std::strcmp(webkit_uri_scheme_request_get_path(request), "start") != 0) {
    const owned::Error error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Нет такой страницы"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const owned::Object<GInputStream> stream(
      g_resources_open_stream(start_page_resource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  gsize size = 0;
  g_resources_get_info(start_page_resource, G_RESOURCE_LOOKUP_FLAGS_NONE, &size, nullptr, nullptr);
  const owned::Object<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_content_type(response.get(), "text/html");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& header : own_page_headers)
    soup_message_headers_append(headers, header[0], header[1]);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

WebKitWebContext* make_context()
{
  // Cookies, cache and website data are the user's alone; so are the files
  // the engine's processes write there.
  user_umask();
  umask(umask(0) | 077);
  const std::string data = user_folder(g_get_user_data_dir());
  const std::string cache = cache_folder();
  make_private_folder(data);
  make_private_folder(cache);
  const owned::Object<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  // The engine frees what it can well before the limit, and ends the
  // process at it should ours not (web_process). Its own measure is dear on
  // a big page, so it keeps its own pace, every 30 s.
  const owned::MemorySettings memory(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(memory.get(), web_process_memory_limit());
  webkit_memory_pressure_settings_set_kill_threshold(memory.get(), 1.0);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                 data_manager.get(), "memory-pressure-settings", memory.get(),
                                                 nullptr));

  // The engine forgets cookies at exit unless told where to keep them.
  const std::string cookies = data + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "talvira", serve_start_page, nullptr, nullptr);
  web_process::attach_to_context(context, web_process_memory_limit());
  network_duties::attach_to_context(context);
  content_blocker::attach_to_context(context);
  return context;
}

// A page that names no encoding is read as its bytes suggest, by the
// engine's own detector (off unless asked for), and as windows-1251 where
// they suggest nothing, as old Russian sites were written.
void detect_unnamed_encodings(WebKitSettings* s)
{
  webkit_settings_set_default_charset(s, "windows-1251");
  const owned::FeatureList features(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (std::strcmp(webkit_feature_get_identifier(feature), "UsesEncodingDetector") == 0)
      webkit_settings_set_feature_enabled(s, feature, TRUE);
  }
}

WebKitSettings* make_settings(drawing::Drawing drawing)
{
  WebKitSettings* s = webkit_settings_new();
  detect_unnamed_encodings(s);
  webkit_settings_set_hardware_acceleration_policy(s, drawing::acceleration_policy(drawing));
  return s;
}

WebKitWebView* make_view()
{
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(), "settings",
                                      settings(), nullptr));
}

// Made ahead of the first view, only to start the engine's processes: our
// reference, handed to the first view that is made, or kept for the run.
WebKitWebView* warm_view = nullptr;

// The engine's own sandbox program, at the path the engine was built with.
constexpr const char* bubblewrap = "/usr/bin/bwrap";

enum class Sandbox { unknown, usable, unusable };
Sandbox sandbox = Sandbox::unknown;
pid_t sandbox_probe = 0;

bool sandbox_switched_off()
{
  const char* off = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
  return off && *off && std::strcmp(off, "0") != 0;
}

bool exited_well(pid_t pid)
{
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

mode_t user_umask()
{
  static const mode_t first = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
  }();
  return first;
}

void make_private_folder(const std::string& folder)
{
  g_mkdir_with_parents(folder.c_str(), 0700);
  g_chmod(folder.c_str(), 0700);
}

void limit_web_process_memory(unsigned mib)
{
  memory_limit_mib = mib;
}

unsigned web_process_memory_limit()
{
  return memory_limit_mib ? memory_limit_mib : default_memory_limit();
}

std::string cache_folder()
{
  return user_folder(g_get_user_cache_dir());
}

WebKitWebContext* context()
{
  static WebKitWebContext* shared = make_context();
  return shared;
}

WebKitSettings* settings()
{
  static WebKitSettings* shared = make_settings(drawing::chosen());
  return shared;
}

WebKitSettings* composited_settings()
{
  if (drawing::chosen() == drawing::Drawing::composited)
    return nullptr;
  static WebKitSettings* composited = make_settings(drawing::Drawing::composited);
  return composited;
}

WebKitWebView* new_view()
{
  if (!web_processes_can_start())
    return nullptr;
  // The first view shares the warm-up view's process and starts a history of its own.
  if (const owned::Object<WebKitWebView> warm{std::exchange(warm_view, nullptr)})
    return WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(warm.get()));
  return make_view();
}

void begin_sandbox_check()
{
  if (sandbox != Sandbox::unknown || sandbox_probe)
    return;
  if (sandbox_switched_off()) {
    sandbox = Sandbox::usable;
    return;
  }
  // What a web process needs of it: namespaces of its own (a user one too
  // where bubblewrap runs unprivileged), a /proc and a /dev of its own.
  // Where a container or the kernel forbids them, this fails as the
  // engine's start of a web process would.
  const char* argv[] = {bubblewrap, "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev",
                        "--unshare-pid", "--unshare-ipc", "--unshare-uts", "--unshare-net",
                        "--unshare-cgroup-try", "--die-with-parent", "--new-session", "--", "/bin/true", nullptr};
  // posix_spawn, not fork: forking a process this size copies its page
  // tables and costs a fault on the next write to each of its pages.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int failed = posix_spawn(&sandbox_probe, bubblewrap, &quiet, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (failed) {
    sandbox_probe = 0;
    sandbox = Sandbox::unusable;
  }
}

bool web_processes_can_start()
{
  if (sandbox == Sandbox::unknown) {
    begin_sandbox_check();
    if (sandbox_probe) {
      sandbox = exited_well(sandbox_probe) ? Sandbox::usable : Sandbox::unusable;
      sandbox_probe = 0;
    }
  }
  return sandbox == Sandbox::usable;
}

bool check_sandbox_again()
{
  // A check still running is as fresh as a new one.
  if (!sandbox_probe)
    sandbox = Sandbox::unknown;
  return web_processes_can_start();
}

void prepare_view()
{
  if (warm_view)
    return;
  // Setting up the context takes longest; the sandbox is tried meanwhile.
  begin_sandbox_check();
  context();
  settings();
  if (!web_processes_can_start())
    return;
  // A view starts its web process on its first load; a blank one costs little.
  warm_view = WEBKIT_WEB_VIEW(g_object_ref_sink(make_view()));
  webkit_web_view_load_uri(warm_view, "about:blank");
}

}  // namespace engine

/*
 * Builds the web context and settings that the views share, and creates views on them. Both
 * objects are made on first use and kept for the life of the process. Storage, cookies, the
 * sandbox, the built-in scheme and the network hooks are all set up before context returns, so no
 * view can start on a half-prepared context. Hardware acceleration is turned off when the machine
 * has no GPU render node or software GL is forced.
 */
#include "browser_control/engine.h"

#include "browser_control/network_duties.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace engine {
namespace {

constexpr const char* program_folder = "talvira";
constexpr const char* start_page_resource = "/org/example/talvira/start/start.html";

std::string user_folder(const char* base)
{
  gchar* path = g_build_filename(base, program_folder, nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

// Answers requests for the "talvira" scheme. Only the path "start" has a page; any other path ends
// in a not-found error.
void serve_start_page(WebKitURISchemeRequest* request, gpointer)
{
  if (std::strcmp(webkit_uri_scheme_request_get_path(request), "start") != 0) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Нет такой страницы");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream =
      g_resources_open_stream(start_page_resource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  gsize size = 0;
  g_resources_get_info(start_page_resource, G_RESOURCE_LOOKUP_FLAGS_NONE, &size, nullptr, nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), "text/html");
  // The request holds its own reference to the stream while it reads, so ours can go.
  g_object_unref(stream);
}

bool has_gpu_render_node()
{
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir)
    return false;
  bool found = false;
  // Render nodes have names such as renderD128; an entry like card0 alone does not count.
  while (const char* name = g_dir_read_name(dir))
    found = found || g_str_has_prefix(name, "renderD");
  g_dir_close(dir);
  return found;
}

bool software_gl_forced()
{
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  // Unset, empty and "0" mean not forced; any other value, such as "1" or "true", means forced.
  return forced && *forced && std::strcmp(forced, "0") != 0;
}

WebKitWebContext* make_context()
{
  const std::string data = user_folder(g_get_user_data_dir());
  const std::string cache = user_folder(g_get_user_cache_dir());
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);

  // The engine forgets cookies at exit unless told where to keep them.
  g_mkdir_with_parents(data.c_str(), 0700);
  const std::string cookies = data + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_object_unref(data_manager);

  // WebKit accepts this only before the context has started a web process, so it belongs here and
  // not in new_view.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "talvira", serve_start_page, nullptr, nullptr);
  network_duties::attach_to_context(context);
  return context;
}

WebKitSettings* make_settings()
{
  WebKitSettings* s = webkit_settings_new();
  // Otherwise the engine's default policy is left as it is.
  if (!use_accelerated_compositing(has_gpu_render_node(), software_gl_forced()))
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return s;
}

}  // namespace

bool use_accelerated_compositing(bool has_gpu_render_node, bool software_gl_forced)
{
  return has_gpu_render_node && !software_gl_forced;
}

WebKitWebContext* context()
{
  static WebKitWebContext* shared = make_context();
  return shared;
}

WebKitSettings* settings()
{
  static WebKitSettings* shared = make_settings();
  return shared;
}

WebKitWebView* new_view()
{
  // "web-context" can be set only during construction, which is why the view is made with
  // g_object_new and its properties.
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(), "settings",
                                      settings(), nullptr));
}

}  // namespace engine

/*
 * Reaches behind a BrowserControl to drive the real WebKit view and look at the processes it runs.
 * Scripts and clicks go to the view that view_of digs out of the control; click_element uses a
 * script to find its spot and then leaves the rest to click_at. Web processes are found by reading
 * /proc, and the proxy is set on the engine's shared context, so it holds for every view of that
 * context. Everything runs on the default main loop's thread, which run_script pumps itself while
 * it waits.
 */
#include "support/engine_testing.h"

#include "engine/core/engine.h"
#include "engine/core/webkit_browser_control.h"
#include "base/owned.h"

#include <glib.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace browser_testing {
namespace {

std::string read_first_line(const std::string& path)
{
  // A process or thread may end between being listed and being read; its missing file then just
  // gives an empty line.
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Whether `pid` descends from this process (the sandbox puts a launcher
// between us and the web processes).
bool descends_from_us(pid_t pid)
{
  const pid_t self = getpid();
  // The walk starts at the parent, so this process itself does not count. It gives up after eight
  // generations, or on reaching pid 1 or 0.
  for (int depth = 0; depth < 8 && pid > 1; ++depth) {
    const std::string stat = read_first_line("/proc/" + std::to_string(pid) + "/stat");
    // The process name stands in brackets and may itself hold spaces or brackets, so the last ')'
    // is the one to look for. In "812 (a b) S 790 ..." the text four characters past it starts
    // with "790", the parent's pid.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
      return false;
    // After ") " come the state and the parent's pid.
    pid = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
    if (pid == self)
      return true;
  }
  return false;
}

}  // namespace

WebKitWebView* view_of(BrowserControl& control)
{
  // A control of another kind, such as FakeBrowserControl, has no view: it throws here instead of
  // handing on a null one.
  auto* adapter = dynamic_cast<WebKitBrowserControl*>(&control);
  if (!adapter)
    throw std::logic_error("not a WebKit browser control");
  return adapter->view();
}

std::string run_script(WebKitWebView* view, const std::string& script)
{
  // Lives on this stack frame while the callback writes to it, so the function may not return
  // before `done` is set.
  struct Wait {
    bool done = false;
    std::string result;
  } wait;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        GError* error = nullptr;
        const owned::Object<JSCValue> value(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error));
        const owned::Error failure(error);
        if (value)
          w->result = owned::take(jsc_value_to_string(value.get()));
        else
          w->result = std::string("<error: ") + (failure ? failure->message : "?") + ">";
        w->done = true;
      },
      &wait);
  // For ten seconds this polls, sleeping a millisecond whenever nothing was ready; after that the
  // loop below blocks between events.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!wait.done && std::chrono::steady_clock::now() < deadline)
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(1000);
  // The callback still holds `wait`: keep pumping until it ran.
  while (!wait.done)
    g_main_context_iteration(nullptr, TRUE);
  return wait.result;
}

namespace {

// Motion and button events carry the same placement fields.
template <class Event>
void place(Event& event, GdkWindow* window, int x, int y, int ox, int oy)
{
  // Freeing the event drops a reference to its window, so the event needs one of its own.
  event.window = GDK_WINDOW(g_object_ref(window));
  event.time = GDK_CURRENT_TIME;
  event.x = x;
  event.y = y;
  event.x_root = ox + x;
  event.y_root = oy + y;
}

}  // namespace

void click_at(WebKitWebView* view, int x, int y, unsigned button)
{
  // Only a realized view has a window to aim at. The events are delivered at once, but the page
  // handles them in its own process, so a test has to wait for their effect.
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  // The pointer moves there first, so that the page knows what lies under it before the button
  // goes down.
  GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
  place(motion->motion, window, x, y, ox, oy);
  gdk_event_set_device(motion, pointer);
  gtk_main_do_event(motion);
  gdk_event_free(motion);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    place(event->button, window, x, y, ox, oy);
    event->button.button = button;
    // An event's state tells what was held just before it: nothing for the press, the button
    // itself for the release.
    if (type == GDK_BUTTON_RELEASE)
      event->button.state = button == 2 ? GDK_BUTTON2_MASK : button == 3 ? GDK_BUTTON3_MASK : GDK_BUTTON1_MASK;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

void click_element(WebKitWebView* view, const std::string& id)
{
  // For a box with left 10, width 30, top 40 and height 20 the script gives "25,50". The id goes
  // into quoted script text, so it must hold no quote or backslash. With no such element the
  // result starts with "<error" and std::stoi throws.
  const std::string at = run_script(
      view, "(r => Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2))(document.getElementById('" +
                id + "').getBoundingClientRect())");
  const size_t comma = at.find(',');
  click_at(view, std::stoi(at.substr(0, comma)), std::stoi(at.substr(comma + 1)), 1);
}

std::vector<pid_t> web_processes_with_thread(const std::string& thread_name)
{
  std::vector<pid_t> found;
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  if (!proc)
    return found;
  while (const char* entry = g_dir_read_name(proc)) {
    // Entries that are not processes, such as "meminfo", turn into 0 and are skipped.
    const pid_t pid = static_cast<pid_t>(std::atoi(entry));
    if (pid <= 0)
      continue;
    const std::string base = "/proc/" + std::string(entry);
    // The kernel keeps only 15 characters of a name, hence the missing last "s". Thread names are
    // cut the same way, so a longer `thread_name` never matches.
    if (read_first_line(base + "/comm") != "WebKitWebProces" || !descends_from_us(pid))
      continue;
    GDir* tasks = g_dir_open((base + "/task").c_str(), 0, nullptr);
    if (!tasks)
      continue;
    bool has = thread_name.empty();
    while (const char* task = g_dir_read_name(tasks))
      has = has || read_first_line(base + "/task/" + task + "/comm") == thread_name;
    g_dir_close(tasks);
    if (has)
      found.push_back(pid);
  }
  g_dir_close(proc);
  return found;
}

void use_proxy(const std::string& proxy)
{
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(engine::context());
  if (proxy.empty()) {
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
    return;
  }
  // The list of hosts that bypass the proxy ends with a null.
  const char* const straight[] = {"127.0.0.1", "localhost", "::1", nullptr};
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), straight);
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

}  // namespace browser_testing

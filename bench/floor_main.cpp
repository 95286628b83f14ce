// The floor: a window holding nothing but the engine's view, with the
// engine's default settings. --notebook puts the view in a notebook so the
// driver can add more views ("tab URL"), and every further URL given opens in
// a view of its own at start, all loading at once; --never turns accelerated
// compositing off, as Тальвира does on a software GL renderer; --sandbox
// confines the web processes, as Тальвира does everywhere; --focus gives the
// view the keyboard focus and --size=WxH the window a size, as MiniBrowser does.
#include "bench_support.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

GtkWidget* window = nullptr;
GtkWidget* notebook = nullptr;
WebKitSettings* settings = nullptr;
bool focus = false;       // the first view takes the keyboard focus, as MiniBrowser's does
int width = 0, height = 0;  // the window's size; 70% by 80% of the screen unless given

int count_views()
{
  return notebook ? gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook)) : 1;
}

WebKitWebView* add_view()
{
  auto* view = WEBKIT_WEB_VIEW(settings ? webkit_web_view_new_with_settings(settings) : webkit_web_view_new());
  if (notebook) {
    const int page = gtk_notebook_append_page(GTK_NOTEBOOK(notebook), GTK_WIDGET(view), nullptr);
    gtk_widget_show(GTK_WIDGET(view));
    gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), page);
  } else {
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
  }
  return view;
}

void on_command(const std::string& word, const std::string& argument)
{
  if (word == "tab" && notebook) {
    webkit_web_view_load_uri(add_view(), argument.c_str());
  } else if (word == "blank" && notebook) {
    bench::report(bench::blank_tab_report([&] { add_view(); }) + " views=" + std::to_string(count_views()));
  } else if (word == "idle") {
    bench::report("idle busy_ms=" + std::to_string(bench::busy_while_running(500)));
  } else if (word == "quit") {
    gtk_main_quit();
  } else {
    bench::report("unknown " + word);
  }
}

}  // namespace

int main(int argc, char** argv)
{
  const std::string entered = bench::monotonic_now();
  gtk_init(&argc, &argv);
  std::vector<const char*> urls;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--never") == 0) {
      settings = webkit_settings_new();
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    } else if (std::strcmp(argv[i], "--sandbox") == 0) {
      webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    } else if (std::strcmp(argv[i], "--focus") == 0) {
      focus = true;
    } else if (std::strncmp(argv[i], "--size=", 7) == 0) {
      std::sscanf(argv[i] + 7, "%dx%d", &width, &height);
    } else if (std::strcmp(argv[i], "--notebook") == 0) {
      notebook = gtk_notebook_new();
    } else {
      urls.push_back(argv[i]);
    }
  }
  if (urls.empty() || (urls.size() > 1 && !notebook)) {
    g_printerr("usage: talvira-floor [--never] [--sandbox] [--focus] [--size=WxH] [--notebook] URL [more URLs with --notebook]\n");
    return 2;
  }

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The size Тальвира takes on the same screen: 70% by 80%.
  GdkRectangle screen;
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default())
                               ?: gdk_display_get_monitor(gdk_display_get_default(), 0),
                           &screen);
  gtk_window_set_default_size(GTK_WINDOW(window), width > 0 ? width : screen.width * 7 / 10,
                              height > 0 ? height : screen.height * 8 / 10);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (notebook) {
    gtk_container_add(GTK_CONTAINER(window), notebook);
    gtk_widget_show(notebook);
  }
  GtkWidget* first = nullptr;
  for (const char* url : urls) {
    WebKitWebView* view = add_view();
    first = first ? first : GTK_WIDGET(view);
    webkit_web_view_load_uri(view, url);
  }
  if (focus)
    gtk_widget_grab_focus(first);
  // Where Тальвира's entry point reports too: window made, first load started, not yet shown.
  bench::report("ready main=" + entered + " window=" + bench::monotonic_now());
  gtk_widget_show(window);

  bench::watch_commands(on_command);
  gtk_main();
  return 0;
}

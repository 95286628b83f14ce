/*
 * Builds a separate window for a page that asked to open one: a read-only address line above a new
 * web view. open_for wires the view's signals to the window and returns the view while the window
 * is still hidden; show_window reveals it on "ready-to-show", and close_window destroys it when
 * the page closes itself. The new view gets the same "create" handling, so its page can open
 * further windows the same way.
 */
#include "browser_control/prompts/popup_window.h"

#include "browser_control/choosers.h"
#include "browser_control/duty_ui.h"
#include "browser_control/full_screen_video.h"
#include "browser_control/network_duties.h"
#include "browser_control/page_duties.h"
#include "browser_control/page_state.h"

namespace popup_window {
namespace {

constexpr int default_width = 800;
constexpr int default_height = 600;

void update_caption(WebKitWebView* view, GParamSpec*, gpointer window)
{
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(window), title && *title ? title : "");
}

void show_window(WebKitWebView* view, gpointer window)
{
  WebKitWindowProperties* properties = webkit_web_view_get_window_properties(view);
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(properties, &geometry);
  // The page's size counts only when both sides are given: 400 by 300 replaces the default, while
  // 400 by 0 leaves 800 by 600.
  if (geometry.width > 0 && geometry.height > 0)
    gtk_window_set_default_size(GTK_WINDOW(window), geometry.width, geometry.height);
  gtk_widget_show_all(GTK_WIDGET(window));
}

void close_window(WebKitWebView*, gpointer window)
{
  gtk_widget_destroy(GTK_WIDGET(window));
}

// Here the requester is the popup's own view. Returning null tells the engine that no window is
// opened.
GtkWidget* open_another(WebKitWebView* requester, WebKitNavigationAction*, gpointer)
{
  return page_duties::may_open_window(requester) ? GTK_WIDGET(open_for(requester)) : nullptr;
}

// The window's page address, shown read-only so the user can tell where
// the window is.
void update_address(WebKitWebView* view, GParamSpec*, gpointer entry)
{
  const char* uri = webkit_web_view_get_uri(view);
  gtk_entry_set_text(GTK_ENTRY(entry), uri ? uri : "");
}

}  // namespace

WebKitWebView* open_for(WebKitWebView* requester)
{
  // The window is a top-level of its own, not held by the application:
  // closing the main window still ends the program.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), default_width, default_height);
  duty_ui::place_new_window(GTK_WINDOW(window), duty_ui::toplevel_of(requester));
  // The engine requires the view returned from "create" to be related to the one that asked.
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(requester));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* address = gtk_entry_new();
  gtk_widget_set_name(address, "address");
  gtk_editable_set_editable(GTK_EDITABLE(address), FALSE);
  gtk_box_pack_start(GTK_BOX(box), address, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(view, "notify::uri", G_CALLBACK(update_address), address);
  g_signal_connect(view, "notify::title", G_CALLBACK(update_caption), window);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(show_window), window);
  g_signal_connect(view, "close", G_CALLBACK(close_window), window);
  g_signal_connect(view, "create", G_CALLBACK(open_another), nullptr);
  page_state::attach(view);
  network_duties::attach_to_view(view);
  page_duties::attach_to_view(view);
  choosers::attach_to_view(view);
  full_screen_video::attach_to_view(view);
  // The window owns the view through its box; the caller gets a plain pointer, not a reference to
  // release.
  return view;
}

}  // namespace popup_window

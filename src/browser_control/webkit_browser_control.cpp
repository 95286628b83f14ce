#include "browser_control/webkit_browser_control.h"

#include "browser_control/address_display.h"
#include "browser_control/address_interpretation.h"
#include "browser_control/credentials.h"
#include "browser_control/engine.h"
#include "browser_control/network_duties.h"
#include "browser_control/page_duties.h"
#include "browser_control/popup_window.h"
#include "browser_control/script_dialogs.h"
#include "browser_control/spelling.h"

#include <algorithm>
#include <cmath>

WebKitBrowserControl::WebKitBrowserControl() = default;

WebKitBrowserControl::~WebKitBrowserControl()
{
  cancel_title_wait();
  popup_blocked_link_.disconnect();
  full_screen_link_.disconnect();
  question_blocked_link_.disconnect();
  if (!view_)
    return;
  // The toolkit has already taken the view out of this box.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
}

WebKitWebView* WebKitBrowserControl::view()
{
  if (!view_)
    attach_view(engine::new_view());
  return view_;
}

void WebKitBrowserControl::attach_view(WebKitWebView* view)
{
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(view));
  g_signal_connect(view_, "load-changed", G_CALLBACK(load_changed_cb), this);
  g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(progress_cb), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(title_cb), this);
  g_signal_connect(view_, "create", G_CALLBACK(create_cb), this);
  g_signal_connect(view_, "mouse-target-changed", G_CALLBACK(mouse_target_cb), this);
  // A hidden tab's view hears of no more pointer moves.
  g_signal_connect_swapped(view_, "unmap", G_CALLBACK(unmap_cb), this);
  network_duties::attach_to_view(view_);
  page_duties::attach_to_view(view_);
  spelling::attach_to_view(view_);
  popup_blocked_link_ = page_duties::popup_blocked(view_).connect([this] { popup_blocked_.emit(*this); });
  full_screen_link_ = page_duties::fullscreen_changed(view_).connect([this](bool on) { full_screen_.emit(*this, on); });
  question_blocked_link_ = page_duties::question_blocked(view_).connect([this](page_duties::Question question) {
    question_blocked_.emit(*this, question == page_duties::Question::download ? Question::download
                                                                                : Question::external_program);
  });
  gtk_box_pack_start(GTK_BOX(gobj()), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_widget_show(GTK_WIDGET(view_));
}

void WebKitBrowserControl::detach_view()
{
  if (!view_)
    return;
  WebKitWebView* old = view_;
  view_ = nullptr;
  show_link({});
  popup_blocked_link_.disconnect();
  full_screen_link_.disconnect();
  question_blocked_link_.disconnect();
  g_signal_handlers_disconnect_by_data(old, this);
  gtk_container_remove(GTK_CONTAINER(gobj()), GTK_WIDGET(old));
  // The old view may be the one whose signal is running right now; let it
  // finish before the last reference goes.
  g_idle_add([](gpointer v) -> gboolean {
    g_object_unref(v);
    return G_SOURCE_REMOVE;
  }, old);
}

void WebKitBrowserControl::Navigate(const Glib::ustring& url)
{
  if (const auto address = interpret_address(url.raw())) {
    take_over(view());
    credentials::load(view_, credentials::split(*address));
  }
}

// With no view yet there is nothing to go back to, stop or reload.
void WebKitBrowserControl::GoBack() { if (take_over(view_)) webkit_web_view_go_back(view_); }
void WebKitBrowserControl::GoForward() { if (take_over(view_)) webkit_web_view_go_forward(view_); }
void WebKitBrowserControl::Stop() { if (take_over(view_)) webkit_web_view_stop_loading(view_); }
void WebKitBrowserControl::Refresh() { if (take_over(view_)) webkit_web_view_reload(view_); }

bool WebKitBrowserControl::take_over(WebKitWebView* view)
{
  if (!view)
    return false;
  // The user's command wins over a dialog the page is waiting on.
  script_dialogs::dismiss(view);
  page_duties::note_user_action(view);
  return true;
}

Glib::ustring WebKitBrowserControl::LocationName() const
{
  if (!view_)
    return {};
  const char* title = webkit_web_view_get_title(view_);
  return title && *title ? Glib::ustring(title) : LocationURL();
}

Glib::ustring WebKitBrowserControl::LocationURL() const
{
  if (!view_)
    return {};
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? Glib::ustring(uri) : Glib::ustring();
}

void WebKitBrowserControl::on_load_changed(WebKitLoadEvent event)
{
  switch (event) {
  case WEBKIT_LOAD_STARTED:
    cancel_title_wait();
    loading_ = true;
    title_seen_ = false;
    progress_change_.emit(*this, 0, 100);
    break;
  case WEBKIT_LOAD_COMMITTED:
    title_seen_ = false;
    // The link the pointer was on went with the old page.
    show_link({});
    break;
  case WEBKIT_LOAD_REDIRECTED:
    break;
  case WEBKIT_LOAD_FINISHED:
    if (title_seen_) {
      finish_load();
    } else {
      finish_pending_ = true;
      title_wait_source_ = g_timeout_add(title_wait_ms, title_wait_cb, this);
    }
    break;
  }
}

void WebKitBrowserControl::on_progress()
{
  if (!loading_ || finish_pending_)
    return;
  // 100 is kept for the one event that ends the load.
  const double p = webkit_web_view_get_estimated_load_progress(view_);
  const int progress = std::clamp(static_cast<int>(std::lround(p * 100)), 0, 99);
  progress_change_.emit(*this, progress, 100);
}

void WebKitBrowserControl::on_title()
{
  const char* title = webkit_web_view_get_title(view_);
  if (!title || !*title)
    return;
  title_seen_ = true;
  if (finish_pending_)
    finish_load();
}

void WebKitBrowserControl::on_mouse_target(WebKitHitTestResult* hit)
{
  const char* uri = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  show_link(uri ? shown_address(uri) : std::string());
}

void WebKitBrowserControl::show_link(const std::string& address)
{
  // The engine reports every move within a link; the window hears of changes.
  if (address == link_)
    return;
  link_ = address;
  link_hover_.emit(*this, link_);
}

void WebKitBrowserControl::finish_load()
{
  cancel_title_wait();
  if (!loading_)
    return;
  loading_ = false;
  progress_change_.emit(*this, 100, 100);
}

void WebKitBrowserControl::cancel_title_wait()
{
  finish_pending_ = false;
  if (title_wait_source_) {
    g_source_remove(title_wait_source_);
    title_wait_source_ = 0;
  }
}

GtkWidget* WebKitBrowserControl::on_create(WebKitWebView* requester)
{
  if (!page_duties::take_grant(requester, page_duties::Grant::new_window)) {
    page_duties::popup_blocked(requester).emit();
    return nullptr;
  }
  Dispatch target = nullptr;
  bool cancel = false;
  new_window2_.emit(*this, target, cancel);
  if (cancel)
    return nullptr;
  if (auto* control = dynamic_cast<WebKitBrowserControl*>(target))
    return GTK_WIDGET(control->adopt_new_window(requester));
  return GTK_WIDGET(popup_window::open_for(requester));
}

WebKitWebView* WebKitBrowserControl::adopt_new_window(WebKitWebView* requester)
{
  cancel_title_wait();
  loading_ = false;
  // The tab keeps its history: the old view's back list, a few kilobytes,
  // goes to the new view; the old view and its page are let go.
  WebKitWebViewSessionState* history = view_ ? webkit_web_view_get_session_state(view_) : nullptr;
  detach_view();
  // WebKit insists on a fresh view related to the requester; any other view
  // aborts the process.
  attach_view(WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(requester)));
  if (history) {
    webkit_web_view_restore_session_state(view_, history);
    webkit_web_view_session_state_unref(history);
  }
  // WebKit keeps no reference to what "create" returns: this control owns it.
  return view_;
}

void WebKitBrowserControl::load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer self)
{
  static_cast<WebKitBrowserControl*>(self)->on_load_changed(event);
}

void WebKitBrowserControl::progress_cb(WebKitWebView*, GParamSpec*, gpointer self)
{
  static_cast<WebKitBrowserControl*>(self)->on_progress();
}

void WebKitBrowserControl::title_cb(WebKitWebView*, GParamSpec*, gpointer self)
{
  static_cast<WebKitBrowserControl*>(self)->on_title();
}

void WebKitBrowserControl::mouse_target_cb(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self)
{
  static_cast<WebKitBrowserControl*>(self)->on_mouse_target(hit);
}

void WebKitBrowserControl::unmap_cb(gpointer self)
{
  static_cast<WebKitBrowserControl*>(self)->show_link({});
}

GtkWidget* WebKitBrowserControl::create_cb(WebKitWebView* requester, WebKitNavigationAction*,
                                           gpointer self)
{
  return static_cast<WebKitBrowserControl*>(self)->on_create(requester);
}

gboolean WebKitBrowserControl::title_wait_cb(gpointer self)
{
  auto* control = static_cast<WebKitBrowserControl*>(self);
  control->title_wait_source_ = 0;
  control->finish_load();
  return G_SOURCE_REMOVE;
}

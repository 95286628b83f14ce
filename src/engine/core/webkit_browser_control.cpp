#include "engine/core/webkit_browser_control.h"

#include "address/address_display.h"
#include "address/address_interpretation.h"
#include "engine/blocking/content_blocker.h"
#include "engine/security/credentials.h"
#include "engine/tools/context_menu.h"
#include "engine/core/engine.h"
#include "engine/navigation/https_attempt.h"
#include "engine/navigation/navigation_policy.h"
#include "engine/page/page_duties.h"
#include "engine/page/unresponsive_pages.h"
#include "engine/core/page_state.h"
#include "engine/tools/printing.h"
#include "engine/windows/page_window.h"
#include "engine/page/script_dialogs.h"
#include "engine/core/view_duties.h"
#include "site/rules.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <cmath>
#include <memory>

WebKitBrowserControl::WebKitBrowserControl() = default;

WebKitBrowserControl::~WebKitBrowserControl()
{
  cancel_title_wait();
  drop_page_links();
  if (source_wait_)
    g_cancellable_cancel(source_wait_.get());
  if (!view_)
    return;
  forget_bar_host(view_.get());
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view_.get()), this);
  // The toolkit has already taken the view out of this box.
  g_signal_handlers_disconnect_by_data(view_.get(), this);
}

WebKitWebView* WebKitBrowserControl::view()
{
  if (!view_) {
    if (WebKitWebView* made = engine::new_view())
      attach_view(made);
  }
  return view_.get();
}

void WebKitBrowserControl::attach_view(WebKitWebView* view)
{
  view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  PageState& page = view_duties::attach(view_.get());
  // The control's own: no duty listens to any of these signals.
  g_signal_connect(view_.get(), "notify::estimated-load-progress", G_CALLBACK(progress_cb), this);
  g_signal_connect(view_.get(), "notify::title", G_CALLBACK(title_cb), this);
  g_signal_connect(view_.get(), "notify::is-playing-audio", G_CALLBACK(audio_cb), this);
  g_signal_connect(view_.get(), "create", G_CALLBACK(create_cb), this);
  g_signal_connect(view_.get(), "mouse-target-changed", G_CALLBACK(mouse_target_cb), this);
  // A hidden tab's view hears of no more pointer moves.
  g_signal_connect_swapped(view_.get(), "unmap", G_CALLBACK(unmap_cb), this);
  g_signal_connect(view_.get(), "scroll-event", G_CALLBACK(scroll_cb), this);
  WebKitFindController* finder = webkit_web_view_get_find_controller(view_.get());
  g_signal_connect(finder, "found-text", G_CALLBACK(found_cb), this);
  g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(not_found_cb), this);
  if (zoom_ != 1.0)
    webkit_web_view_set_zoom_level(view_.get(), zoom_);
  // What the page's record raises, passed on as this control's own signals.
  page.bars = &bar_host();
  page_links_ = {
      page.load_changed.connect(sigc::mem_fun(*this, &WebKitBrowserControl::on_load_changed)),
      page.media_failed.connect([this](const std::string& line) { notice_.emit(*this, line); }),
      content_blocker::blocked_changed(view_.get()).connect([this](int count) { blocked_.emit(*this, count); }),
      page.menu_chosen.connect([this](Command c) { command_.emit(*this, c); }),
      page.duties.popup_blocked.connect([this] { popup_blocked_.emit(*this); }),
      page.duties.fullscreen_changed.connect([this](bool on) { full_screen_.emit(*this, on); }),
      // Staying on the page ends the load that would have left it.
      page.dialogs.stayed.connect([this] {
        const char* uri = webkit_web_view_get_uri(view_.get());
        stayed_from_ = uri ? uri : "";
        loading_ = true;
        finish_load();
      }),
      // Only where the host has no https does the status line say so.
      page.https.over_http.connect([this](bool missing) {
        if (missing)
          over_http_.emit(*this);
        else
          notice_.emit(*this, https_attempt::opened_over_http_text);
      }),
      page.security_changed.connect([this] { security_change_.emit(*this, Security()); }),
      page.duties.cannot_start.connect([this] { show_unavailable(LocationURL().raw()); }),
      page.duties.question_blocked.connect([this](Question question) { question_blocked_.emit(*this, question); }),
  };
  if (unavailable_) {
    remove(*unavailable_);
    unavailable_.reset();
  }
  gtk_box_pack_start(GTK_BOX(gobj()), GTK_WIDGET(view_.get()), TRUE, TRUE, 0);
  gtk_widget_show(GTK_WIDGET(view_.get()));
}

void WebKitBrowserControl::drop_page_links()
{
  for (sigc::connection& link : page_links_)
    link.disconnect();
  page_links_.clear();
}

void WebKitBrowserControl::detach_view()
{
  if (!view_)
    return;
  WebKitWebView* old = view_.release();
  forget_bar_host(old);
  show_link({});
  drop_page_links();
  g_signal_handlers_disconnect_by_data(old, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(old), this);
  find_text_.clear();
  page_uri_.clear();
  stayed_from_.clear();
  finding_ = find_waiting_ = false;
  security_change_.emit(*this, Security());
  if (webkit_web_view_is_playing_audio(old))
    playing_audio_.emit(*this, false);
  gtk_container_remove(GTK_CONTAINER(gobj()), GTK_WIDGET(old));
  // The old view may be the one whose signal is running right now; let it
  // finish before the last reference goes.
  g_idle_add([](gpointer v) -> gboolean {
    const owned::Object<WebKitWebView> last(static_cast<WebKitWebView*>(v));
    return G_SOURCE_REMOVE;
  }, old);
}

void WebKitBrowserControl::bar_host_changed()
{
  if (PageState* page = view_ ? page_state::find(view_.get()) : nullptr)
    page->bars = &bar_host();
}

// A view let go of has no bars any more: what holds them may go first.
void WebKitBrowserControl::forget_bar_host(WebKitWebView* view)
{
  if (PageState* page = page_state::find(view))
    page->bars = nullptr;
}

void WebKitBrowserControl::Navigate(const Typed& typed)
{
  if (!typed.target)
    return;
  if (!view()) {
    show_unavailable(credentials::split(typed.target->address).address);
    return;
  }
  take_over(view_.get());
  https_attempt::load(view_.get(), *typed.target);
}

void WebKitBrowserControl::show_unavailable(const std::string& address)
{
  detach_view();
  if (!unavailable_) {
    unavailable_ = std::make_unique<UnavailablePage>();
    unavailable_->signal_try_again().connect(sigc::mem_fun(*this, &WebKitBrowserControl::try_again));
    pack_start(*unavailable_, true, true);
  }
  unavailable_->show_for(address);
  // The window hears a load start and end, as for any page that could not be shown.
  loading_ = true;
  progress_change_.emit(*this, 0, 100);
  finish_load();
}

void WebKitBrowserControl::try_again()
{
  const std::string address = unavailable_ ? unavailable_->address() : std::string();
  if (!engine::check_sandbox_again() || address.empty())
    return;
  // Not from within the button's own click: loading takes the page, button and all, away.
  Glib::signal_idle().connect_once(sigc::track_obj([this, address] { Navigate(Glib::ustring(address)); }, *this));
}

// With no view yet there is nothing to go back to, stop or reload.
void WebKitBrowserControl::GoBack() { if (take_over(view_.get())) webkit_web_view_go_back(view_.get()); }
void WebKitBrowserControl::GoForward() { if (take_over(view_.get())) webkit_web_view_go_forward(view_.get()); }
void WebKitBrowserControl::Stop()
{
  if (!take_over(view_.get()))
    return;
  navigation_policy::user_stops(view_.get());
  webkit_web_view_stop_loading(view_.get());
}
void WebKitBrowserControl::Refresh()
{
  if (!view_ && unavailable_) {
    try_again();
    return;
  }
  if (!take_over(view_.get()))
    return;
  // The engine cannot fetch a source page again; it is shown again.
  if (show_source_again())
    return;
  webkit_web_view_reload(view_.get());
}

bool WebKitBrowserControl::show_source_again()
{
  const char* uri = webkit_web_view_get_uri(view_.get());
  if (source_html_.empty() || !uri || source_uri_ != uri)
    return false;
  webkit_web_view_load_alternate_html(view_.get(), source_html_.c_str(), source_uri_.c_str(), nullptr);
  return true;
}

void WebKitBrowserControl::ReloadBypassingCache()
{
  if (take_over(view_.get()) && !show_source_again())
    webkit_web_view_reload_bypass_cache(view_.get());
}

bool WebKitBrowserControl::Busy() const
{
  return view_ && webkit_web_view_is_loading(view_.get());
}

void WebKitBrowserControl::Find(const Glib::ustring& text, bool forward, bool case_sensitive)
{
  if (!view_)
    return;
  WebKitFindController* finder = webkit_web_view_get_find_controller(view_.get());
  if (text.empty()) {
    StopFind();
    return;
  }
  if (text.raw() == find_text_ && case_sensitive == find_case_sensitive_ && find_count_ != 0 && !finding_) {
    if (find_count_ > 0)
      find_current_ = forward ? find_current_ % find_count_ + 1 : (find_current_ + find_count_ - 2) % find_count_ + 1;
    else
      find_current_ = std::max(1, find_current_ + (forward ? 1 : -1));
    if (forward)
      webkit_find_controller_search_next(finder);
    else
      webkit_find_controller_search_previous(finder);
    return;
  }
  find_text_ = text.raw();
  find_case_sensitive_ = case_sensitive;
  find_backward_start_ = !forward;
  find_current_ = 0;
  find_count_ = 0;
  if (finding_) {
    find_waiting_ = true;
    return;
  }
  start_find();
}

void WebKitBrowserControl::start_find()
{
  guint options = WEBKIT_FIND_OPTIONS_WRAP_AROUND;
  if (!find_case_sensitive_)
    options |= WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE;
  if (find_backward_start_)
    options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
  finding_ = true;
  find_waiting_ = false;
  // One search both counts and highlights: on a page of megabytes each
  // pass over it takes the page a good part of a second.
  webkit_find_controller_search(webkit_web_view_get_find_controller(view_.get()), find_text_.c_str(), options,
                                most_counted_matches);
}

bool WebKitBrowserControl::find_done()
{
  finding_ = false;
  if (!find_waiting_)
    return !find_text_.empty();
  start_find();
  return false;
}

void WebKitBrowserControl::StopFind()
{
  find_text_.clear();
  find_current_ = find_count_ = 0;
  find_waiting_ = false;
  if (view_)
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view_.get()));
}

void WebKitBrowserControl::on_found(guint count)
{
  if (!find_done())
    return;
  // The first search counts the matches; the ones after it count only the
  // match they went to.
  if (find_current_ == 0) {
    find_count_ = count > guint(most_counted_matches) ? more_than_counted : static_cast<int>(count);
    find_current_ = find_backward_start_ && find_count_ > 0 ? find_count_ : 1;
  }
  found_.emit(*this, find_current_, find_count_);
}

void WebKitBrowserControl::SetZoom(double level)
{
  zoom_ = level;
  if (view_)
    webkit_web_view_set_zoom_level(view_.get(), level);
}

// The page in takes the zoom chosen for its site; until the first zoom
// every page has its own size.
void WebKitBrowserControl::follow_site_zoom()
{
  const site::Zoom& zoom = site::for_run().zoom;
  if (zoom.any())
    SetZoom(zoom.level_for(page_uri_));
}

double WebKitBrowserControl::Zoom() const
{
  return view_ ? webkit_web_view_get_zoom_level(view_.get()) : zoom_;
}

void WebKitBrowserControl::LeaveFullScreen()
{
  if (view_)
    page_duties::leave_fullscreen(view_.get());
}

GtkPrintSettings* WebKitBrowserControl::print_settings()
{
  return printing::settings();
}

void WebKitBrowserControl::Print()
{
  if (!view_ || !webkit_web_view_get_uri(view_.get()))
    return;
  owned::Object<WebKitPrintOperation> operation(webkit_print_operation_new(view_.get()));
  webkit_print_operation_set_print_settings(operation.get(), printing::settings_for(view_.get()));
  // Once it prints, the operation lives until its printing is done.
  g_signal_connect(operation.get(), "finished",
                   G_CALLBACK(+[](WebKitPrintOperation* op, gpointer) { g_object_unref(op); }), nullptr);
  // Not the page's window.print(): the user asked, so no check for a recent click.
  // The dialog runs a loop of its own, in which the tab may get another view.
  const owned::Object<WebKitWebView> printed = owned::ref(view_.get());
  unresponsive_pages::wait_for_user(printed.get());
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(printed.get()));
  const WebKitPrintOperationResponse response =
      webkit_print_operation_run_dialog(operation.get(), GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
  unresponsive_pages::user_answered(printed.get());
  if (response != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT)
    return;
  printing::keep_choices(webkit_print_operation_get_print_settings(operation.get()));
  // From here the "finished" handler lets it go.
  operation.release();
}

namespace {

std::string escaped(const std::string& text)
{
  return Glib::Markup::escape_text(text).raw();
}

// The page's text as numbered lines; nothing of it is markup, and the page
// may run nothing.
std::string source_page(const std::string& address, const std::string& text)
{
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
      "<title>Исходный код: " + escaped(address) + "</title><style>"
      "body { margin: 0; font-family: monospace; font-size: 13px; }"
      "table { border-collapse: collapse; }"
      "td { vertical-align: top; padding: 0 8px; }"
      "td.n { color: #888; text-align: right; user-select: none; border-right: 1px solid #ccc; }"
      "td.t { white-space: pre-wrap; word-break: break-all; }"
      "</style></head><body><table>";
  size_t start = 0;
  int number = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (end == text.size() && line.empty() && number > 0)
      break;
    html += "<tr><td class=\"n\">" + std::to_string(++number) + "</td><td class=\"t\">" + escaped(line) + "</td></tr>";
    start = end + 1;
  }
  return html + "</table></body></html>";
}

}  // namespace

void WebKitBrowserControl::ShowSourceOf(BrowserControl& of)
{
  auto* other = dynamic_cast<WebKitBrowserControl*>(&of);
  WebKitWebResource* resource = other && other->view_ ? webkit_web_view_get_main_resource(other->view_.get()) : nullptr;
  const std::string address = of.LocationURL().raw();
  if (!resource) {
    on_source_data(address, nullptr, 0);
    return;
  }
  if (source_wait_)
    g_cancellable_cancel(source_wait_.get());
  source_wait_.reset(g_cancellable_new());
  struct Wait {
    WebKitBrowserControl* self;
    std::string address;
    owned::Object<GCancellable> cancellable;
  };
  // What the engine already has: the page is not fetched again.
  webkit_web_resource_get_data(resource, source_wait_.get(), [](GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Wait> wait(static_cast<Wait*>(data));
    gsize length = 0;
    GError* error = nullptr;
    const std::unique_ptr<guchar, owned::Free> bytes(
        webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, &error));
    const owned::Error failed(error);
    if (!g_cancellable_is_cancelled(wait->cancellable.get()))
      wait->self->on_source_data(wait->address, bytes.get(), bytes ? length : 0);
  }, new Wait{this, address, owned::ref(source_wait_.get())});
}

void WebKitBrowserControl::on_source_data(const std::string& address, const guchar* data, gsize length)
{
  source_wait_.reset();
  const std::string valid = owned::take(g_utf8_make_valid(
      reinterpret_cast<const char*>(data ? data : reinterpret_cast<const guchar*>("")), static_cast<gssize>(length)));
  source_html_ = source_page(address, valid);
  source_uri_ = "view-source:" + address;
  if (!take_over(view()))
    return;
  webkit_web_view_load_alternate_html(view_.get(), source_html_.c_str(), source_uri_.c_str(), nullptr);
}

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
    return unavailable_ ? Glib::ustring(UnavailablePage::title) : Glib::ustring();
  const char* title = webkit_web_view_get_title(view_.get());
  return title && *title ? Glib::ustring(title) : LocationURL();
}

Glib::ustring WebKitBrowserControl::LocationURL() const
{
  if (!view_)
    return unavailable_ ? Glib::ustring(unavailable_->address()) : Glib::ustring();
  const char* uri = webkit_web_view_get_uri(view_.get());
  // The engine goes on naming the address the user chose not to go to.
  if (uri && !stayed_from_.empty() && stayed_from_ == uri)
    return Glib::ustring(page_uri_);
  return uri ? Glib::ustring(uri) : Glib::ustring();
}

// Read from the view's record, where the certificates' and the content
// blocker's duties keep them; a tab without a view has neither.
const ConnectionSecurity& WebKitBrowserControl::Security() const
{
  static const ConnectionSecurity no_page;
  const PageState* page = view_ ? page_state::find(view_.get()) : nullptr;
  return page ? page->security : no_page;
}

Glib::ustring WebKitBrowserControl::HoveredLink() const
{
  return link_;
}

int WebKitBrowserControl::Blocked() const
{
  const PageState* page = view_ ? page_state::find(view_.get()) : nullptr;
  return page ? page->blocking.blocked : 0;
}

void WebKitBrowserControl::on_load_changed(WebKitLoadEvent event)
{
  switch (event) {
  case WEBKIT_LOAD_STARTED:
    stayed_from_.clear();
    cancel_title_wait();
    title_report_.cancel();
    loading_ = true;
    title_seen_ = false;
    progress_change_.emit(*this, 0, 100);
    break;
  case WEBKIT_LOAD_COMMITTED:
    if (const char* uri = webkit_web_view_get_uri(view_.get()))
      page_uri_ = uri;
    follow_site_zoom();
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
  const double p = webkit_web_view_get_estimated_load_progress(view_.get());
  const int progress = std::clamp(static_cast<int>(std::lround(p * 100)), 0, 99);
  progress_change_.emit(*this, progress, 100);
}

void WebKitBrowserControl::on_title()
{
  const char* title = webkit_web_view_get_title(view_.get());
  if (title && *title) {
    title_seen_ = true;
    if (finish_pending_) {
      finish_load();
      return;
    }
  }
  // While loading, the load's end brings the title.
  if (!loading_)
    title_report_.ask();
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
  if (!page_duties::may_open_window(requester))
    return nullptr;
  Dispatch target = nullptr;
  bool cancel = false;
  new_window2_.emit(*this, target, cancel);
  if (cancel)
    return nullptr;
  if (auto* control = dynamic_cast<WebKitBrowserControl*>(target))
    return GTK_WIDGET(control->adopt_new_window(requester));
  return GTK_WIDGET(page_window::open_for(requester));
}

WebKitWebView* WebKitBrowserControl::adopt_new_window(WebKitWebView* requester)
{
  cancel_title_wait();
  loading_ = false;
  // The tab keeps its history: the old view's back list, a few kilobytes,
  // goes to the new view; the old view and its page are let go.
  const owned::SessionState history(view_ ? webkit_web_view_get_session_state(view_.get()) : nullptr);
  detach_view();
  // WebKit insists on a fresh view related to the requester; any other view
  // aborts the process.
  attach_view(WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(requester)));
  if (history)
    webkit_web_view_restore_session_state(view_.get(), history.get());
  // WebKit keeps no reference to what "create" returns: this control owns it.
  return view_.get();
}

void WebKitBrowserControl::progress_cb(WebKitWebView*, GParamSpec*, gpointer self)
{
  static_cast<WebKitBrowserControl*>(self)->on_progress();
}

void WebKitBrowserControl::audio_cb(WebKitWebView* view, GParamSpec*, gpointer self)
{
  auto* control = static_cast<WebKitBrowserControl*>(self);
  control->playing_audio_.emit(*control, webkit_web_view_is_playing_audio(view));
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

void WebKitBrowserControl::found_cb(WebKitFindController*, guint count, gpointer self)
{
  static_cast<WebKitBrowserControl*>(self)->on_found(count);
}

void WebKitBrowserControl::not_found_cb(WebKitFindController*, gpointer self)
{
  auto* control = static_cast<WebKitBrowserControl*>(self);
  if (!control->find_done())
    return;
  control->find_current_ = control->find_count_ = 0;
  control->found_.emit(*control, 0, 0);
}

gboolean WebKitBrowserControl::scroll_cb(WebKitWebView*, GdkEventScroll* event, gpointer self)
{
  if (!(event->state & GDK_CONTROL_MASK))
    return FALSE;
  double dy = 0;
  if (event->direction == GDK_SCROLL_UP)
    dy = -1;
  else if (event->direction == GDK_SCROLL_DOWN)
    dy = 1;
  else if (event->direction == GDK_SCROLL_SMOOTH)
    dy = event->delta_y;
  auto* control = static_cast<WebKitBrowserControl*>(self);
  if (dy < 0)
    control->command_.emit(*control, Command::zoom_in);
  else if (dy > 0)
    control->command_.emit(*control, Command::zoom_out);
  return TRUE;
}

gboolean WebKitBrowserControl::title_wait_cb(gpointer self)
{
  auto* control = static_cast<WebKitBrowserControl*>(self);
  control->title_wait_source_ = 0;
  control->finish_load();
  return G_SOURCE_REMOVE;
}

#pragma once

#include "browser_control/browser_control.h"
#include "engine/core/engine_owned.h"
#include "base/throttle.h"
#include "prompts/unavailable_page.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

// BrowserControl over a WebKitWebView, made when the control first loads
// something. The view can be swapped for a new one
// when another tab's page asks to open a window here; the control keeps its
// identity, its name and its place in the tab.
class WebKitBrowserControl final : public BrowserControl {
public:
  WebKitBrowserControl();
  ~WebKitBrowserControl() override;

  using BrowserControl::Navigate;
  void Navigate(const Typed& typed) override;
  void GoBack() override;
  void GoForward() override;
  void Stop() override;
  void Refresh() override;
  void ReloadBypassingCache() override;
  bool Busy() const override;
  void Find(const Glib::ustring& text, bool forward, bool case_sensitive) override;
  void StopFind() override;
  void SetZoom(double level) override;
  double Zoom() const override;
  void LeaveFullScreen() override;
  void Print() override;
  void ShowSourceOf(BrowserControl& of) override;
  Glib::ustring LocationName() const override;
  Glib::ustring LocationURL() const override;
  const ConnectionSecurity& Security() const override;
  int Blocked() const override;
  Glib::ustring HoveredLink() const override;

  // The engine's view, made on first need: a tab that never loads anything
  // costs no view and no engine process. Null when no web process can start.
  WebKitWebView* view();

  // The print settings of the run: what the user chose last time.
  static GtkPrintSettings* print_settings();

protected:
  void bar_host_changed() override;

private:
  static void forget_bar_host(WebKitWebView* view);

  // The load's final event waits this long for a title that comes after the
  // load-finished notice.
  static constexpr unsigned title_wait_ms = 300;
  // A title the page keeps changing reaches the window this often at most.
  static constexpr unsigned title_report_ms = 250;

  void attach_view(WebKitWebView* view);
  // Readies `view`, if any, for a command of the user's; false without one.
  bool take_over(WebKitWebView* view);
  void detach_view();
  void drop_page_links();
  // In place of the view: no web process can start, so nothing can draw
  // `address`. The load the user started ends here.
  void show_unavailable(const std::string& address);
  void try_again();
  // Takes the place of the current view with a new one related to
  // `requester`, which then loads the requested window's content.
  WebKitWebView* adopt_new_window(WebKitWebView* requester);

  // Hands the find text to the page, unless it is still busy with the one
  // before: then the newest text goes once that one is done.
  void start_find();
  // A find the page is done with; true when it was for the newest text.
  bool find_done();
  void on_found(guint count);
  void on_source_data(const std::string& address, const guchar* data, gsize length);
  // Shows the source page again when the view shows it; false otherwise.
  bool show_source_again();

  void on_load_changed(WebKitLoadEvent event);
  void follow_site_zoom();
  void on_progress();
  void on_title();
  void on_mouse_target(WebKitHitTestResult* hit);
  void show_link(const std::string& address);
  GtkWidget* on_create(WebKitWebView* requester);
  void finish_load();
  void cancel_title_wait();

  static void progress_cb(WebKitWebView*, GParamSpec*, gpointer);
  static void title_cb(WebKitWebView*, GParamSpec*, gpointer);
  static void audio_cb(WebKitWebView*, GParamSpec*, gpointer);
  static void mouse_target_cb(WebKitWebView*, WebKitHitTestResult*, guint, gpointer);
  static void unmap_cb(gpointer);
  static GtkWidget* create_cb(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean title_wait_cb(gpointer);
  static void found_cb(WebKitFindController*, guint, gpointer);
  static void not_found_cb(WebKitFindController*, gpointer);
  static gboolean scroll_cb(WebKitWebView*, GdkEventScroll*, gpointer);

  owned::Object<WebKitWebView> view_;
  // To the signals of the view's page record, while the view is ours.
  std::vector<sigc::connection> page_links_;
  // The find that ran last: its text, and where it stands among the matches.
  std::string find_text_;
  bool find_case_sensitive_ = false;
  bool find_backward_start_ = false;
  int find_current_ = 0;
  int find_count_ = 0;
  bool finding_ = false;       // the page has a find text it has not answered yet
  bool find_waiting_ = false;  // a newer text waits for that answer
  double zoom_ = 1.0;
  std::string source_html_, source_uri_;  // the source page last shown here
  owned::Object<GCancellable> source_wait_;  // while a page's source is read
  bool loading_ = false;
  bool title_seen_ = false;
  bool finish_pending_ = false;
  guint title_wait_source_ = 0;
  std::string link_;  // the link under the pointer, as last reported
  std::unique_ptr<UnavailablePage> unavailable_;  // while shown
  // The page last in the view, and the address the engine still names after
  // the user chose to stay on it rather than go there.
  std::string page_uri_, stayed_from_;
  Throttle title_report_{title_report_ms, [this] { title_change_.emit(*this); }};
};

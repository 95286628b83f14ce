#include "engine/windows/page_window.h"

#include "address/address_display.h"
#include "browser_control/bar_host.h"
#include "browser_control/connection_security.h"
#include "engine/windows/view_window.h"
#include "engine/page/page_duties.h"
#include "engine/core/page_state.h"
#include "engine/core/view_duties.h"
#include "engine/windows/page_bars.h"
#include "ui/builder_part.h"
#include "ui/entry_lock.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

#include <stdexcept>
#include <string>

namespace page_window {
namespace {

constexpr const char* ui_resource = "/org/example/talvira/engine/windows/page_window.ui";

template <class T>
constexpr builder::Parts<T> part{"page_window.ui"};

// The window is a top-level of its own, not held by the application:
// closing the main window still ends the program. Closed by the user or by
// its page, it hides, and then goes with its view.
class PopupWindow : public Gtk::Window {
public:
  PopupWindow(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& ui, WebKitWebView* requester)
      : Gtk::Window(object), address_(*part<Gtk::Entry>(ui, "address")), box_(*part<Gtk::Box>(ui, "box"))
  {
    view_window::place_new_window(*this, view_window::toplevel_of(requester));
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(requester));
    gtk_box_pack_start(box_.gobj(), GTK_WIDGET(view_), TRUE, TRUE, 0);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(update_address), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(update_caption), this);
    g_signal_connect(view_, "ready-to-show", G_CALLBACK(show_window), this);
    g_signal_connect(view_, "close", G_CALLBACK(close_window), this);
    g_signal_connect(view_, "create", G_CALLBACK(open_another), nullptr);
    signal_hide().connect([this] { Glib::signal_idle().connect_once([this] { delete this; }); });
  }

  ~PopupWindow() override
  {
    if (PageState* page = page_state::find(view_))
      page->bars = nullptr;
    g_signal_handlers_disconnect_by_data(view_, this);
  }

  // What the duties raise on the page's record, told the way this window
  // can; the links end with the window.
  void follow(PageState& page)
  {
    // The lock beside the address, as in the main window's box: the page
    // cannot draw over it, nor tell it anything.
    page.security_changed.connect(sigc::track_obj([this, &page] {
      entry_lock::show(address_, lock_words(page.security.lock), lock_picture(page.security.lock));
    }, *this));
    // The window has no status line: the word about a video or a sound that
    // cannot play goes in a bar over the page, as a tab's notices do.
    page.media_failed.connect(sigc::track_obj([this](const std::string& line) {
      page_bars::notice(view_, media_notice, line);
    }, *this));
  }

  // The page's questions and notices, in the window's box.
  void hold_bars() { page_state::of(view_).bars = &bars_; }

  // The box holds the view; WebKit keeps no reference to it.
  WebKitWebView* view() const { return view_; }

private:
  static void update_caption(WebKitWebView* view, GParamSpec*, gpointer self)
  {
    const char* title = webkit_web_view_get_title(view);
    static_cast<PopupWindow*>(self)->set_title(title && *title ? title : "");
  }

  static void show_window(WebKitWebView* view, gpointer self)
  {
    auto* window = static_cast<PopupWindow*>(self);
    WebKitWindowProperties* properties = webkit_web_view_get_window_properties(view);
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(properties, &geometry);
    if (geometry.width > 0 && geometry.height > 0)
      window->set_default_size(geometry.width, geometry.height);
    window->show_all();
  }

  static void close_window(WebKitWebView*, gpointer self) { static_cast<PopupWindow*>(self)->hide(); }

  static GtkWidget* open_another(WebKitWebView* requester, WebKitNavigationAction*, gpointer)
  {
    return page_duties::may_open_window(requester) ? GTK_WIDGET(open_for(requester)) : nullptr;
  }

  // The window's page address, shown read-only so the user can tell where
  // the window is; shown as a tab's address box shows it, so that neither
  // a user name nor a look-alike host can pose as another site.
  static void update_address(WebKitWebView* view, GParamSpec*, gpointer self)
  {
    const char* uri = webkit_web_view_get_uri(view);
    static_cast<PopupWindow*>(self)->address_.set_text(uri ? shown_address(uri) : "");
  }

  static constexpr const char* media_notice = "media-error";

  Gtk::Entry& address_;
  Gtk::Box& box_;
  WebKitWebView* view_ = nullptr;
  BarArea bars_{box_, [this] { return Glib::wrap(GTK_WIDGET(view_)); }};
};

}  // namespace

WebKitWebView* open_for(WebKitWebView* requester)
{
  auto ui = Gtk::Builder::create_from_resource(ui_resource);
  PopupWindow* window = nullptr;
  ui->get_widget_derived("PopupWindow", window, requester);
  if (!window)
    throw std::runtime_error("page_window.ui has no PopupWindow");
  WebKitWebView* view = window->view();
  PageState& page = view_duties::attach(view);
  window->hold_bars();
  window->follow(page);
  return view;
}

}  // namespace page_window

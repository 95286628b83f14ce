#include "prompts/notice_bar.h"

#include "engine/core/page_state.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>

namespace notice_bar {
namespace {

// Belongs to the box it is in; takes itself away.
class NoticeBar : public Gtk::InfoBar {
public:
  NoticeBar(WebKitWebView* view, const std::string& name, const std::string& text) : view_(view)
  {
    set_name(name);
    set_message_type(Gtk::MESSAGE_WARNING);
    set_show_close_button(true);
    label_.set_text(text);
    label_.set_xalign(0);
    label_.set_line_wrap(true);
    dynamic_cast<Gtk::Container*>(get_content_area())->add(label_);
    g_object_weak_ref(G_OBJECT(view_), view_gone_cb, this);
    // The page it is about is gone once the next one is in.
    load_link_ = page_state::of(view_).load_changed.connect([this](WebKitLoadEvent event) {
      if (event == WEBKIT_LOAD_COMMITTED)
        go();
    });
    show_all();
  }

  ~NoticeBar() override { forget_view(); }

protected:
  void on_response(int) override { go(); }

private:
  void forget_view()
  {
    load_link_.disconnect();
    if (!view_)
      return;
    g_object_weak_unref(G_OBJECT(view_), view_gone_cb, this);
    view_ = nullptr;
  }

  void go()
  {
    forget_view();
    hide();
    // Not from within its own signal: the box lets go of it once idle.
    Glib::signal_idle().connect_once([this] {
      if (Gtk::Container* box = get_parent())
        box->remove(*this);
    });
  }

  static void view_gone_cb(gpointer self, GObject*)
  {
    static_cast<NoticeBar*>(self)->view_ = nullptr;
  }

  WebKitWebView* view_;
  sigc::connection load_link_;
  Gtk::Label label_;
};

}  // namespace

void show(WebKitWebView* view, const std::string& name, const std::string& text)
{
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view));
  if (!parent || !GTK_IS_BOX(parent))
    return;
  auto* box = Glib::wrap(GTK_BOX(parent));
  int place = 0;
  for (Gtk::Widget* child : box->get_children()) {
    if (child->get_name() == name && child->get_visible())
      return;
    if (child->gobj() == GTK_WIDGET(view))
      break;
    ++place;
  }
  auto* bar = Gtk::manage(new NoticeBar(view, name, text));
  box->pack_start(*bar, Gtk::PACK_SHRINK);
  box->reorder_child(*bar, place);
}

}  // namespace notice_bar

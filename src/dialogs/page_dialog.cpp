#include "dialogs/page_dialog.h"

#include "engine/core/duty_ui.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>

namespace prompts {

PageDialog::PageDialog(WebKitWebView* view, WebKitScriptDialogType type, const std::string& host,
                       const std::string& message, const std::string& default_text, bool offer_block)
    : Gtk::MessageDialog("", false, Gtk::MESSAGE_OTHER, Gtk::BUTTONS_NONE, false), view_(view)
{
  set_name("TalviraScriptDialog");
  duty_ui::prepare_dialog(*this, view);
  set_modal(false);

  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    set_title("Покинуть страницу?");
    set_message("Покинуть страницу?");
    set_secondary_text("Изменения, которые вы внесли на странице " + host + ", могут не сохраниться.");
    add_button("Остаться", Gtk::RESPONSE_CANCEL);
    add_button("Покинуть", Gtk::RESPONSE_OK);
  } else {
    set_title("Страница " + host + " сообщает");
    set_message(message);
    if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
      add_button("ОК", Gtk::RESPONSE_OK);
    } else {
      add_button("Отмена", Gtk::RESPONSE_CANCEL);
      add_button("ОК", Gtk::RESPONSE_OK);
    }
  }
  set_default_response(Gtk::RESPONSE_OK);

  Gtk::Box* area = get_message_area();
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry_.set_name("prompt");
    entry_.set_text(default_text);
    entry_.set_activates_default(true);
    area->pack_start(entry_, Gtk::PACK_SHRINK);
  }
  if (offer_block) {
    block_.set_name("block");
    block_.set_label("Больше не показывать сообщения этой страницы");
    area->pack_start(block_, Gtk::PACK_SHRINK);
  }
  g_object_weak_ref(G_OBJECT(view_), view_gone_cb, this);
  g_signal_connect(view_, "map", G_CALLBACK(tab_shown_cb), this);
  g_signal_connect(view_, "unmap", G_CALLBACK(tab_hidden_cb), this);
}

void PageDialog::show_in_tab()
{
  show_all();
  if (!view_ || !gtk_widget_get_mapped(GTK_WIDGET(view_)))
    hide();
}

PageDialog::~PageDialog()
{
  forget_view();
}

void PageDialog::on_response(int response)
{
  if (answered_)
    return;
  answered_ = true;
  const Answer answer{response == Gtk::RESPONSE_OK, entry_.get_text(), block_.get_active()};
  WebKitWebView* view = view_;
  forget_view();
  answer_.emit(view, answer);
  hide();
  Glib::signal_idle().connect_once([this] { delete this; });
}

void PageDialog::forget_view()
{
  if (!view_)
    return;
  WebKitWebView* view = view_;
  view_ = nullptr;
  g_signal_handlers_disconnect_by_data(view, this);
  g_object_weak_unref(G_OBJECT(view), view_gone_cb, this);
}

void PageDialog::tab_shown_cb(GtkWidget*, gpointer self)
{
  auto* d = static_cast<PageDialog*>(self);
  if (!d->answered_)
    d->present();
}

void PageDialog::tab_hidden_cb(GtkWidget*, gpointer self)
{
  static_cast<PageDialog*>(self)->hide();
}

void PageDialog::view_gone_cb(gpointer self, GObject*)
{
  auto* d = static_cast<PageDialog*>(self);
  d->view_ = nullptr;
  d->response(Gtk::RESPONSE_CANCEL);
}

}  // namespace prompts

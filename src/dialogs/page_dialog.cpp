/*
 * Shows a page's alert, confirmation, prompt or leave question, tied to the tab widget it came
 * from. The dialog hides and returns as the tab is unmapped and mapped, without being answered by
 * that. A button, a closed window or the tab's destruction all end in on_response, which emits one
 * answer and schedules deletion. The tab is not owned: a weak reference tells when it dies, and
 * forget_tab cuts every tie to it.
 */
#include "dialogs/page_dialog.h"

#include "windowing/dialog_hints.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>

namespace prompts {

PageDialog::PageDialog(GtkWindow* parent, GtkWidget* tab, Kind kind, const std::string& host,
                       const std::string& message, const std::string& default_text, bool offer_block)
    : Gtk::MessageDialog("", false, Gtk::MESSAGE_OTHER, Gtk::BUTTONS_NONE, false), tab_(tab)
{
  set_name("TalviraScriptDialog");
  dialog_hints::prepare_modal(*this, parent);
  // Only this dialog's tab should wait for it, so modality is switched off after the shared
  // preparation.
  set_modal(false);

  if (kind == Kind::leave_page) {
    set_title("Покинуть страницу?");
    set_message("Покинуть страницу?");
    set_secondary_text("Изменения, которые вы внесли на странице " + host + ", могут не сохраниться.");
    add_button("Остаться", Gtk::RESPONSE_CANCEL);
    add_button("Покинуть", Gtk::RESPONSE_OK);
  } else {
    set_title("Страница " + host + " сообщает");
    set_message(message);
    if (kind == Kind::alert) {
      add_button("ОК", Gtk::RESPONSE_OK);
    } else {
      add_button("Отмена", Gtk::RESPONSE_CANCEL);
      add_button("ОК", Gtk::RESPONSE_OK);
    }
  }
  set_default_response(Gtk::RESPONSE_OK);

  Gtk::Box* area = get_message_area();
  if (kind == Kind::prompt) {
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
  g_object_weak_ref(G_OBJECT(tab_), tab_gone_cb, this);
  g_signal_connect(tab_, "map", G_CALLBACK(tab_shown_cb), this);
  g_signal_connect(tab_, "unmap", G_CALLBACK(tab_hidden_cb), this);
}

void PageDialog::show_in_tab()
{
  show_all();
  // show_all has to come first even for a background tab: it makes the children visible, so a
  // later present() shows a complete dialog.
  if (!tab_ || !gtk_widget_get_mapped(tab_))
    hide();
}

PageDialog::~PageDialog()
{
  forget_tab();
}

void PageDialog::on_response(int response)
{
  if (answered_)
    return;
  answered_ = true;
  // Built before forget_tab, which clears `tab_`; afterwards the last field would always say the
  // tab is gone. Without a prompt the text is empty, and without the offer the block flag is
  // false.
  const Answer answer{response == Gtk::RESPONSE_OK, entry_.get_text(), block_.get_active(), !tab_};
  forget_tab();
  answer_.emit(answer);
  hide();
  Glib::signal_idle().connect_once([this] { delete this; });
}

void PageDialog::forget_tab()
{
  if (!tab_)
    return;
  GtkWidget* tab = tab_;
  // Cleared first, so a second call, such as the destructor's after on_response, does nothing.
  tab_ = nullptr;
  g_signal_handlers_disconnect_by_data(tab, this);
  // The function and data must match those given to g_object_weak_ref; a reference left behind
  // would call into a deleted dialog.
  g_object_weak_unref(G_OBJECT(tab), tab_gone_cb, this);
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

void PageDialog::tab_gone_cb(gpointer self, GObject*)
{
  auto* d = static_cast<PageDialog*>(self);
  // The tab is already being disposed, so the pointer is dropped before responding. forget_tab
  // then leaves the widget alone, and the answer is a cancel marked as tab gone.
  d->tab_ = nullptr;
  d->response(Gtk::RESPONSE_CANCEL);
}

}  // namespace prompts

#include "browser_control/script_dialogs.h"

#include "browser_control/duty_ui.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/messagedialog.h>

#include <string>

namespace script_dialogs {
namespace {

constexpr const char* state_key = "talvira-script-dialogs";

// Counted per page load: a new page starts afresh.
struct State {
  int shown = 0;
  bool blocked = false;
};

// Answers a dialog without asking, as a page that may not ask anything more
// deserves: no, nothing typed, and leaving is allowed.
void answer_silently(WebKitScriptDialog* dialog)
{
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
  case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    break;
  case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    break;
  default:
    break;
  }
}

class PageDialog : public Gtk::MessageDialog {
public:
  PageDialog(WebKitWebView* view, WebKitScriptDialog* dialog, State* state, bool offer_block)
      : Gtk::MessageDialog("", false, Gtk::MESSAGE_OTHER, Gtk::BUTTONS_NONE, true),
        view_(view), dialog_(webkit_script_dialog_ref(dialog)), state_(state)
  {
    set_name("TalviraScriptDialog");
    duty_ui::prepare_dialog(*this, view);
    const char* uri = webkit_web_view_get_uri(view);
    const std::string host = duty_ui::host_of(uri ? uri : "");
    const std::string message = webkit_script_dialog_get_message(dialog);
    type_ = webkit_script_dialog_get_dialog_type(dialog);

    if (type_ == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
      set_title("Покинуть страницу?");
      set_message("Покинуть страницу?");
      set_secondary_text("Изменения, которые вы внесли на странице " + host + ", могут не сохраниться.");
      add_button("Остаться", Gtk::RESPONSE_CANCEL);
      add_button("Покинуть", Gtk::RESPONSE_OK);
    } else {
      set_title("Страница " + host + " сообщает");
      set_message(message);
      if (type_ == WEBKIT_SCRIPT_DIALOG_ALERT) {
        add_button("ОК", Gtk::RESPONSE_OK);
      } else {
        add_button("Отмена", Gtk::RESPONSE_CANCEL);
        add_button("ОК", Gtk::RESPONSE_OK);
      }
    }
    set_default_response(Gtk::RESPONSE_OK);

    Gtk::Box* area = get_message_area();
    if (type_ == WEBKIT_SCRIPT_DIALOG_PROMPT) {
      entry_.set_name("prompt");
      entry_.set_text(webkit_script_dialog_prompt_get_default_text(dialog));
      entry_.set_activates_default(true);
      area->pack_start(entry_, Gtk::PACK_SHRINK);
    }
    if (offer_block) {
      block_.set_name("block");
      block_.set_label("Больше не показывать сообщения этой страницы");
      area->pack_start(block_, Gtk::PACK_SHRINK);
    }
    g_object_weak_ref(G_OBJECT(view_), view_gone_cb, this);
    show_all();
  }

  ~PageDialog() override
  {
    if (view_)
      g_object_weak_unref(G_OBJECT(view_), view_gone_cb, this);
    finish(false);
  }

protected:
  void on_response(int response) override
  {
    if (!dialog_)
      return;
    const bool ok = response == Gtk::RESPONSE_OK;
    if (view_ && block_.get_active())
      state_->blocked = true;
    if (type_ == WEBKIT_SCRIPT_DIALOG_PROMPT && ok)
      webkit_script_dialog_prompt_set_text(dialog_, entry_.get_text().c_str());
    finish(ok);
    hide();
    Glib::signal_idle().connect_once([this] { delete this; });
  }

private:
  void finish(bool ok)
  {
    if (!dialog_)
      return;
    if (type_ == WEBKIT_SCRIPT_DIALOG_CONFIRM || type_ == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog_, ok);
    webkit_script_dialog_close(dialog_);
    webkit_script_dialog_unref(dialog_);
    dialog_ = nullptr;
  }

  static void view_gone_cb(gpointer self, GObject*)
  {
    auto* d = static_cast<PageDialog*>(self);
    d->view_ = nullptr;
    d->response(Gtk::RESPONSE_CANCEL);
  }

  WebKitWebView* view_;
  WebKitScriptDialog* dialog_;
  State* state_;
  WebKitScriptDialogType type_ = WEBKIT_SCRIPT_DIALOG_ALERT;
  Gtk::Entry entry_;
  Gtk::CheckButton block_;
};

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data)
{
  auto* state = static_cast<State*>(data);
  if (state->blocked) {
    answer_silently(dialog);
    return TRUE;
  }
  ++state->shown;
  // The dialog closes the request when answered and then deletes itself.
  new PageDialog(view, dialog, state, state->shown > shown_before_offer);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
  if (event == WEBKIT_LOAD_COMMITTED)
    *static_cast<State*>(data) = State{};
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  auto* state = new State;
  g_object_set_data_full(G_OBJECT(view), state_key, state, [](gpointer p) { delete static_cast<State*>(p); });
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), state);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
}

}  // namespace script_dialogs

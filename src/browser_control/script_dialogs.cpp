#include "browser_control/script_dialogs.h"

#include "browser_control/duty_ui.h"
#include "browser_control/engine_owned.h"
#include "browser_control/page_duties.h"
#include "browser_control/page_state.h"
#include "site/rules.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/messagedialog.h>

#include <string>

namespace script_dialogs {
namespace {

// Dialogs answered silently this fast, one after another, are a page looping
// on them.
constexpr int loop_answers = 50;
constexpr gint64 loop_span_us = G_USEC_PER_SEC;

// Counted per site for the whole run: a page that reloads itself between
// dialogs is still the same page.
using Site = site::DialogCounts::Count;
using Dialogs = PageState::Dialogs;

Dialogs& state_of(WebKitWebView* view)
{
  return page_state::of(view).dialogs;
}

// The address of the page that asks, not of the one the tab may be going to.
std::string page_address(WebKitWebView* view)
{
  const std::string& page = state_of(view).page;
  if (!page.empty())
    return page;
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

Site& site_of(WebKitWebView* view)
{
  return site::for_run().dialogs.of(page_address(view));
}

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

}  // namespace

// The page's own dialog. It belongs to the page's tab, not to the whole
// window: the rest of the window stays usable, and the dialog hides while
// its tab is not shown.
class PageDialog : public Gtk::MessageDialog {
public:
  PageDialog(WebKitWebView* view, WebKitScriptDialog* dialog, Site* site, bool offer_block)
      : Gtk::MessageDialog("", false, Gtk::MESSAGE_OTHER, Gtk::BUTTONS_NONE, false),
        view_(view), dialog_(webkit_script_dialog_ref(dialog)), site_(site)
  {
    set_name("TalviraScriptDialog");
    duty_ui::prepare_dialog(*this, view);
    set_modal(false);
    const std::string host = duty_ui::host_of(page_address(view));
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
    g_signal_connect(view_, "map", G_CALLBACK(tab_shown_cb), this);
    g_signal_connect(view_, "unmap", G_CALLBACK(tab_hidden_cb), this);
    state_of(view_).open = this;
    page_duties::wait_for_user(view_);
    show_all();
    if (!gtk_widget_get_mapped(GTK_WIDGET(view_)))
      hide();
  }

  ~PageDialog() override
  {
    forget_view();
    finish(false);
  }

  // Answers "no" for the user who went elsewhere in the tab.
  void dismiss() { response(Gtk::RESPONSE_CANCEL); }

protected:
  void on_response(int response) override
  {
    if (!dialog_)
      return;
    const bool ok = response == Gtk::RESPONSE_OK;
    if (view_ && block_.get_active())
      site_->blocked = true;
    if (type_ == WEBKIT_SCRIPT_DIALOG_PROMPT && ok)
      webkit_script_dialog_prompt_set_text(dialog_.get(), entry_.get_text().c_str());
    const bool stayed = type_ == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM && !ok && view_;
    WebKitWebView* view = view_;
    finish(ok);
    forget_view();
    if (stayed)
      state_of(view).stayed.emit();
    hide();
    Glib::signal_idle().connect_once([this] { delete this; });
  }

private:
  void forget_view()
  {
    if (!view_)
      return;
    WebKitWebView* view = view_;
    view_ = nullptr;
    g_signal_handlers_disconnect_by_data(view, this);
    g_object_weak_unref(G_OBJECT(view), view_gone_cb, this);
    if (state_of(view).open == this)
      state_of(view).open = nullptr;
    page_duties::user_answered(view);
  }

  static void tab_shown_cb(GtkWidget*, gpointer self)
  {
    auto* d = static_cast<PageDialog*>(self);
    if (d->dialog_)
      d->present();
  }

  static void tab_hidden_cb(GtkWidget*, gpointer self) { static_cast<PageDialog*>(self)->hide(); }

  void finish(bool ok)
  {
    if (!dialog_)
      return;
    if (type_ == WEBKIT_SCRIPT_DIALOG_CONFIRM || type_ == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog_.get(), ok);
    webkit_script_dialog_close(dialog_.get());
    dialog_.reset();
  }

  static void view_gone_cb(gpointer self, GObject*)
  {
    auto* d = static_cast<PageDialog*>(self);
    d->view_ = nullptr;
    d->response(Gtk::RESPONSE_CANCEL);
  }

  WebKitWebView* view_;  // watched by a weak reference, not held
  owned::ScriptDialog dialog_;
  Site* site_;
  WebKitScriptDialogType type_ = WEBKIT_SCRIPT_DIALOG_ALERT;
  Gtk::Entry entry_;
  Gtk::CheckButton block_;
};

namespace {

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data)
{
  auto* state = static_cast<Dialogs*>(data);
  Site& site = site_of(view);
  if (site.blocked || state->silenced) {
    answer_silently(dialog);
    // A page looping on dialogs that are no longer shown hangs in that loop:
    // offer to stop it now rather than when the engine notices.
    const gint64 now = g_get_monotonic_time();
    if (now - state->silent_since_us > loop_span_us) {
      state->silent_since_us = now;
      state->silent_answers = 0;
    }
    if (++state->silent_answers == loop_answers)
      page_duties::offer_to_stop(view);
    return TRUE;
  }
  ++site.shown;
  // The dialog closes the request when answered and then deletes itself.
  new PageDialog(view, dialog, &site, site.shown > shown_before_offer);
  return TRUE;
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &state_of(view));
}

void load_changed(PageState& state, WebKitLoadEvent event)
{
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  state.dialogs.silenced = false;
  const char* uri = webkit_web_view_get_uri(state.view);
  state.dialogs.page = uri ? uri : "";
}

void dismiss(WebKitWebView* view)
{
  PageState* page = page_state::find(view);
  Dialogs* state = page ? &page->dialogs : nullptr;
  if (!state || !state->open)
    return;
  state->silenced = true;
  state->open->dismiss();
}

}  // namespace script_dialogs

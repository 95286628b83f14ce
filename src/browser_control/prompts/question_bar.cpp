/*
 * Puts a yes/no question about a page to the user and reports one Answer through a callback. ask()
 * picks a bar or a dialog, and both feed the user's choice into Question::give. The base class
 * also calls give, with Answer::none, when the view commits another load or is destroyed. Each
 * question owns itself: give runs the callback, takes the widget down through the virtual close(),
 * and deletes the object from an idle callback.
 */
#include "browser_control/prompts/question_bar.h"

#include "browser_control/duty_ui.h"
#include "browser_control/page_state.h"

#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>

#include <memory>

namespace question_bar {
namespace {

// One question; answered once, then gone.
class Question {
public:
  Question(WebKitWebView* view, std::function<void(Answer)> answer)
      : view_(view), answer_(std::move(answer))
  {
    g_object_weak_ref(G_OBJECT(view_), view_gone_cb, this);
    // The page that asked is gone once the next one is in.
    load_link_ = page_state::of(view_).load_changed.connect([this](WebKitLoadEvent event) {
      if (event == WEBKIT_LOAD_COMMITTED)
        give(Answer::none);
    });
  }

  virtual ~Question()
  {
    load_link_.disconnect();
    if (view_)
      g_object_weak_unref(G_OBJECT(view_), view_gone_cb, this);
  }

  // Later calls do nothing. If the user presses yes and a new page commits before the idle delete
  // runs, the callback still hears only yes. It runs before close(), so the question is still on
  // screen at that moment.
  void give(Answer answer)
  {
    if (answered_)
      return;
    answered_ = true;
    answer_(answer);
    close();
    // give often runs inside a signal of the very widget this object owns or listens to, so the
    // delete waits until that emission is over.
    Glib::signal_idle().connect_once([this] { delete this; });
  }

protected:
  virtual void close() = 0;
  WebKitWebView* view_;

private:
  static void view_gone_cb(gpointer self, GObject*)
  {
    auto* q = static_cast<Question*>(self);
    // Cleared first: the view is already being disposed of, and the destructor must not remove a
    // weak reference from it.
    q->view_ = nullptr;
    q->give(Answer::none);
  }

  std::function<void(Answer)> answer_;
  bool answered_ = false;
  sigc::connection load_link_;
};

class BarQuestion : public Question {
public:
  BarQuestion(WebKitWebView* view, GtkBox* box, const std::string& text, const std::string& yes,
              const std::string& no, std::function<void(Answer)> answer)
      : Question(view, std::move(answer)), bar_(gtk_info_bar_new())
  {
    // The bar belongs to the box; the pointer clears itself if the box goes first.
    g_object_add_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
    gtk_widget_set_name(bar_, "TalviraQuestion");
    GtkInfoBar* bar = GTK_INFO_BAR(bar_);
    gtk_info_bar_set_message_type(bar, GTK_MESSAGE_QUESTION);
    gtk_info_bar_set_show_close_button(bar, TRUE);
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)), label);
    gtk_info_bar_add_button(bar, yes.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_info_bar_add_button(bar, no.c_str(), GTK_RESPONSE_REJECT);
    g_signal_connect(bar_, "response", G_CALLBACK(response_cb), this);
    gtk_box_pack_start(box, bar_, FALSE, FALSE, 0);
    // pack_start adds the bar after the view; moving it to position 0 puts it on top, above
    // earlier questions too.
    gtk_box_reorder_child(box, bar_, 0);
    gtk_widget_show_all(bar_);
  }

  // Covers deletion without an answer. After give, bar_ is already null and this does nothing.
  ~BarQuestion() override { close(); }

protected:
  void close() override
  {
    if (!bar_)
      return;
    GtkWidget* bar = bar_;
    // The weak pointer writes to bar_ inside this object, so it must be unregistered while bar_
    // still names the widget, before the field is cleared.
    g_object_remove_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
    bar_ = nullptr;
    g_signal_handlers_disconnect_by_data(bar, this);
    gtk_widget_destroy(bar);
  }

private:
  static void response_cb(GtkInfoBar*, gint response, gpointer self)
  {
    // The close button's response is not ACCEPT, so closing the bar counts as no, not none.
    static_cast<BarQuestion*>(self)->give(response == GTK_RESPONSE_ACCEPT ? Answer::yes : Answer::no);
  }

  GtkWidget* bar_;
};

class DialogQuestion : public Question {
public:
  DialogQuestion(WebKitWebView* view, const std::string& text, const std::string& yes,
                 const std::string& no, std::function<void(Answer)> answer)
      : Question(view, std::move(answer)),
        dialog_(text, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true)
  {
    dialog_.set_title("Вопрос сайта");
    dialog_.add_button(no, Gtk::RESPONSE_REJECT);
    dialog_.add_button(yes, Gtk::RESPONSE_ACCEPT);
    // Enter gives the refusing answer, so a site's request is not granted by a stray key.
    dialog_.set_default_response(Gtk::RESPONSE_REJECT);
    duty_ui::prepare_dialog(dialog_, view);
    dialog_.signal_response().connect(
        [this](int response) { give(response == Gtk::RESPONSE_ACCEPT ? Answer::yes : Answer::no); });
    dialog_.show();
  }

protected:
  void close() override { dialog_.hide(); }

private:
  Gtk::MessageDialog dialog_;
};

}  // namespace

void ask(WebKitWebView* view, const std::string& text, const std::string& yes, const std::string& no,
         std::function<void(Answer)> answer)
{
  // Each question deletes itself once answered.
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view));
  // A popup_window view sits in a box, so its question appears as a bar above the address line. A
  // view with no parent, or another kind of parent, gets the dialog.
  if (parent && GTK_IS_BOX(parent))
    new BarQuestion(view, GTK_BOX(parent), text, yes, no, std::move(answer));
  else
    new DialogQuestion(view, text, yes, no, std::move(answer));
}

}  // namespace question_bar

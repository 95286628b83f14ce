#include "prompts/question_bar.h"

#include "engine/core/duty_ui.h"
#include "engine/core/page_state.h"
#include "prompts/question_line.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>

#include <memory>
#include <optional>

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

  void give(Answer answer)
  {
    if (answered_)
      return;
    answered_ = true;
    answer_(answer);
    close();
    Glib::signal_idle().connect_once([this] { delete this; });
  }

protected:
  virtual void close() = 0;
  WebKitWebView* view_;

private:
  static void view_gone_cb(gpointer self, GObject*)
  {
    auto* q = static_cast<Question*>(self);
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
      : Question(view, std::move(answer)), label_(text), waiting_(view), delay_(bar_, *bar_.get_action_area())
  {
    bar_.set_name("TalviraQuestion");
    bar_.set_message_type(Gtk::MESSAGE_QUESTION);
    bar_.set_show_close_button(true);
    label_.set_xalign(0);
    label_.set_line_wrap(true);
    content_.set_spacing(4);
    content_.pack_start(label_, Gtk::PACK_SHRINK);
    content_.pack_start(waiting_, Gtk::PACK_SHRINK);
    static_cast<Gtk::Container*>(bar_.get_content_area())->add(content_);
    bar_.add_button(yes, Gtk::RESPONSE_ACCEPT);
    bar_.add_button(no, Gtk::RESPONSE_REJECT);
    bar_.signal_response().connect(
        [this](int response) { give(response == Gtk::RESPONSE_ACCEPT ? Answer::yes : Answer::no); });
    // Over the page, above the view in its box.
    gtk_box_pack_start(box, GTK_WIDGET(bar_.gobj()), FALSE, FALSE, 0);
    gtk_box_reorder_child(box, GTK_WIDGET(bar_.gobj()), 0);
    bar_.show_all();
  }

  ~BarQuestion() override { close(); }

protected:
  // A box that went first took the bar out with it.
  void close() override
  {
    if (Gtk::Container* box = bar_.get_parent())
      box->remove(bar_);
  }

private:
  Gtk::InfoBar bar_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label label_;
  question_line::WaitingNote waiting_;
  question_line::InputDelay delay_;
};

class DialogQuestion : public Question {
public:
  DialogQuestion(WebKitWebView* view, const std::string& text, const std::string& yes,
                 const std::string& no, std::function<void(Answer)> answer)
      : Question(view, std::move(answer)),
        dialog_(text, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true),
        waiting_(view)
  {
    dialog_.set_title("Вопрос сайта");
    dialog_.add_button(no, Gtk::RESPONSE_REJECT);
    dialog_.add_button(yes, Gtk::RESPONSE_ACCEPT);
    dialog_.set_default_response(Gtk::RESPONSE_REJECT);
    dialog_.get_message_area()->pack_start(waiting_, Gtk::PACK_SHRINK);
    delay_.emplace(dialog_, *dialog_.get_widget_for_response(Gtk::RESPONSE_ACCEPT)->get_parent());
    duty_ui::prepare_dialog(dialog_, view);
    dialog_.signal_response().connect(
        [this](int response) { give(response == Gtk::RESPONSE_ACCEPT ? Answer::yes : Answer::no); });
    dialog_.show();
  }

protected:
  void close() override { dialog_.hide(); }

private:
  Gtk::MessageDialog dialog_;
  question_line::WaitingNote waiting_;
  std::optional<question_line::InputDelay> delay_;
};

}  // namespace

void ask(WebKitWebView* view, const std::string& text, const std::string& yes, const std::string& no,
         std::function<void(Answer)> answer)
{
  // Each question deletes itself once answered.
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view));
  if (parent && GTK_IS_BOX(parent))
    new BarQuestion(view, GTK_BOX(parent), text, yes, no, std::move(answer));
  else
    new DialogQuestion(view, text, yes, no, std::move(answer));
}

}  // namespace question_bar

#pragma once

// dialogs/: the dialogs a page's requests open, in plain widgets.

#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/messagedialog.h>

#include <string>

namespace prompts {

// The page's own alert, confirm, prompt or leave-page dialog. It belongs to
// the page's tab, not to the whole window: the rest of the window stays
// usable, and the dialog hides while its tab is not shown.
class PageDialog : public Gtk::MessageDialog {
public:
  enum class Kind { alert, confirm, prompt, leave_page };

  struct Answer {
    bool ok = false;
    std::string text;       // what the user typed into a prompt
    bool block = false;     // no more of the page's dialogs
    bool tab_gone = false;  // the tab went first; nothing is left to tell
  };

  // Over `parent`, yet not modal; it follows `tab`, the page's widget: shown
  // while it is, answered "no" when it goes. `host` names the page that
  // asks; `offer_block` adds the way out of a page that keeps asking.
  PageDialog(GtkWindow* parent, GtkWidget* tab, Kind kind, const std::string& host, const std::string& message,
             const std::string& default_text, bool offer_block);
  ~PageDialog() override;

  // Shows the dialog, or keeps it for when its tab is shown.
  void show_in_tab();

  // Raised once; the dialog then hides and goes by itself.
  sigc::signal<void, const Answer&>& signal_answer() { return answer_; }

  // Answers "no" for the user who went elsewhere in the tab.
  void dismiss() { response(Gtk::RESPONSE_CANCEL); }

protected:
  void on_response(int response) override;

private:
  void forget_tab();
  static void tab_shown_cb(GtkWidget*, gpointer self);
  static void tab_hidden_cb(GtkWidget*, gpointer self);
  static void tab_gone_cb(gpointer self, GObject*);

  GtkWidget* tab_;  // watched by a weak reference, not held
  bool answered_ = false;
  Gtk::Entry entry_;
  Gtk::CheckButton block_;
  sigc::signal<void, const Answer&> answer_;
};

}  // namespace prompts

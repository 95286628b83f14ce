// The dialogs on their own: plain texts and widgets in, answers out, with no
// page behind them.
#include "dialogs/auth_dialog.h"
#include "dialogs/page_dialog.h"
#include "support/ui_helpers.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Finds a window by its widget name among all toplevels of the program. One that exists but is
// hidden gives nullptr.
Gtk::Window* showing(const std::string& name)
{
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (window->get_name() == name && window->get_visible())
      return window;
  return nullptr;
}

// Stricter than not being visible: a hidden window still counts as there until it is destroyed.
bool gone(const std::string& name)
{
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (window->get_name() == name)
      return false;
  return true;
}

// --- the login dialog

class LoginTest : public testing::Test {
protected:
  void SetUp() override
  {
    parent.set_default_size(600, 400);
    parent.show();
  }

  // A dialog left open goes before the next test looks for its own.
  void TearDown() override
  {
    // Called after every test, also when the dialog was already answered or withdrawn. The slot is
    // empty by then, and calling an empty sigc slot does nothing.
    withdraw();
    EXPECT_TRUE(pump_until([] { return gone("TalviraLogin"); }));
  }

  // Opens the dialog for `request`, counting its answers.
  Gtk::Window& open(const auth_dialog::Request& request)
  {
    // The handler holds a pointer to the fixture, so the dialog must not outlive it; TearDown sees
    // to that.
    withdraw = auth_dialog::ask(parent.gobj(), request, [this](const std::optional<auth_dialog::Login>& login) {
      answers.push_back(login);
    });
    Gtk::Window* dialog = showing("TalviraLogin");
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
    EXPECT_NE(dialog, nullptr);
    return *dialog;
  }

  Gtk::Window parent;
  // Closes the dialog without an answer. It becomes empty once the dialog has been answered or
  // withdrawn.
  sigc::slot<void> withdraw;
  // One entry for each answer, with nullopt for a cancelled login. A withdrawn dialog adds no
  // entry at all, so the size matters as much as the contents.
  std::vector<std::optional<auth_dialog::Login>> answers;
};

// One case of LoginLines: the request that goes in and what the dialog must and must not say for
// it.
struct Lines {
  // Becomes the end of the test's name, as in Dialog/LoginLines.SayOnlyWhatTheRequestSays/Bare, so
  // it must be unique and hold no spaces.
  const char* name;
  auth_dialog::Request request;
  std::vector<std::string> shown;  // the optional lines that stay, by text
  std::vector<std::string> left_out;
  bool password_focused;
};

class LoginLines : public LoginTest, public testing::WithParamInterface<Lines> {};

// Joins the labels that sit directly in the content area, one to a line. Other widgets are skipped
// by the cast, and a label nested in an inner container would not be seen.
std::string label_texts(Gtk::Window& dialog)
{
  std::string text;
  for (Gtk::Widget* child : static_cast<Gtk::Dialog&>(dialog).get_content_area()->get_children())
    if (auto* label = dynamic_cast<Gtk::Label*>(child))
      text += label->get_text() + "\n";
  return text;
}

TEST_P(LoginLines, SayOnlyWhatTheRequestSays)
{
  const Lines& c = GetParam();
  Gtk::Window& dialog = open(c.request);
  EXPECT_TRUE(dialog.get_modal());
  EXPECT_EQ(dialog.get_transient_for(), &parent);
  const std::string text = label_texts(dialog);
  EXPECT_NE(text.find("Сайт " + c.request.host + " просит войти."), std::string::npos) << text;
  for (const std::string& line : c.shown)
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  // These are fragments such as "Раздел:", so the line is caught whatever text would follow it.
  for (const std::string& line : c.left_out)
    EXPECT_EQ(text.find(line), std::string::npos) << line << " in\n" << text;
  EXPECT_EQ(find_named<Gtk::Entry>(dialog, "user")->get_text(), c.request.user);
  // With a user name already filled in, only the password is left to type, so the focus starts
  // there. is_focus asks about the focus inside the window and does not need the window itself to
  // be active.
  EXPECT_EQ(find_named<Gtk::Entry>(dialog, "password")->is_focus(), c.password_focused);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, LoginLines,
    testing::Values(
        Lines{"Bare", {"example.ru", "", false, false, ""}, {}, {"Раздел:", "не защищено", "Неверное"}, false},
        Lines{"Everything",
              {"example.ru", "Склад", true, true, "anna"},
              {"Раздел: Склад", "не защищено", "Неверное имя пользователя или пароль"},
              {},
              true},
        Lines{"RealmOnly", {"example.ru", "Склад", false, false, ""}, {"Раздел: Склад"}, {"не защищено", "Неверное"},
              false}),
    [](const testing::TestParamInfo<Lines>& info) { return info.param.name; });

TEST_F(LoginTest, HandsOverTheLoginOnceAndForgetsThePassword)
{
  Gtk::Window& dialog = open({"example.ru", "", false, false, ""});
  auto* password = find_named<Gtk::Entry>(dialog, "password");
  find_named<Gtk::Entry>(dialog, "user")->set_text("anna");
  password->set_text("s3cret");
  static_cast<Gtk::Dialog&>(dialog).response(Gtk::RESPONSE_OK);
  // Read before the main loop runs again, while the dialog and its entry still exist.
  EXPECT_EQ(password->get_text(), "") << "the typed password stays in the dialog";
  // A second OK reaches the dialog before it is destroyed and must not add a second answer.
  static_cast<Gtk::Dialog&>(dialog).response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(pump_until([] { return gone("TalviraLogin"); }));
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0].has_value());
  EXPECT_EQ(answers[0]->user, "anna");
  EXPECT_EQ(answers[0]->password, "s3cret");
  EXPECT_TRUE(withdraw.empty()) << "withdrawing a dialog that has gone would reach freed memory";
}

// Cancelling gives exactly one answer, an empty one, even though the request had filled in a user
// name.
TEST_F(LoginTest, CancelAnswersNothing)
{
  Gtk::Window& dialog = open({"example.ru", "", false, false, "anna"});
  static_cast<Gtk::Dialog&>(dialog).response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(pump_until([] { return gone("TalviraLogin"); }));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].has_value());
}

// The request went first: the dialog closes and says nothing to it.
TEST_F(LoginTest, AWithdrawnDialogClosesUnanswered)
{
  Gtk::Window& dialog = open({"example.ru", "", false, false, ""});
  withdraw();
  // Withdrawing hides the dialog at once but destroys it later, so the reference still serves for
  // the late OK below.
  EXPECT_FALSE(dialog.get_visible());
  static_cast<Gtk::Dialog&>(dialog).response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(pump_until([] { return gone("TalviraLogin"); }));
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(withdraw.empty());
  withdraw();
}

// --- the page's dialog

// A tab's widget in a window, as the page's view sits in its tab.
class PageDialogTest : public testing::Test {
protected:
  void SetUp() override
  {
    // ref_sink turns the label's floating reference into one the test owns, so the pointer stays
    // valid even after the widget is destroyed or leaves its container.
    tab = GTK_WIDGET(g_object_ref_sink(gtk_label_new("Страница")));
    gtk_container_add(GTK_CONTAINER(window.gobj()), tab);
    window.set_default_size(600, 400);
    window.show_all();
    // The tab must be on screen first: one test expects its dialog to be visible right after
    // show_in_tab, without pumping the loop.
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(tab); }));
  }

  void TearDown() override
  {
    // Null when the test has already destroyed the tab and given up its reference.
    if (tab) {
      gtk_widget_destroy(tab);
      g_object_unref(tab);
    }
  }

  prompts::PageDialog* open(prompts::PageDialog::Kind kind)
  {
    // Nothing here deletes the dialog. It goes by itself after an answer or with its tab, so the
    // pointer must not be used once gone() holds.
    auto* dialog = new prompts::PageDialog(window.gobj(), tab, kind, "example.ru", "Привет", "", false);
    dialog->signal_answer().connect([this](const prompts::PageDialog::Answer& answer) { answers.push_back(answer); });
    return dialog;
  }

  Gtk::Window window;
  GtkWidget* tab = nullptr;
  std::vector<prompts::PageDialog::Answer> answers;
};

// The dialog follows its tab out of sight and back. Being hidden is not an answer: only the OK at
// the end adds one.
TEST_F(PageDialogTest, ShowsOnlyWhileItsTabIsShown)
{
  gtk_widget_hide(tab);
  prompts::PageDialog* dialog = open(prompts::PageDialog::Kind::alert);
  dialog->show_in_tab();
  EXPECT_FALSE(dialog->get_visible()) << "shown over a tab out of sight";
  gtk_widget_show(tab);
  EXPECT_TRUE(pump_until([&] { return dialog->get_visible(); }));
  EXPECT_FALSE(dialog->get_modal());
  EXPECT_EQ(dialog->get_transient_for(), &window);
  gtk_widget_hide(tab);
  EXPECT_TRUE(pump_until([&] { return !dialog->get_visible(); }));
  gtk_widget_show(tab);
  EXPECT_TRUE(pump_until([&] { return dialog->get_visible(); }));
  dialog->response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(pump_until([] { return gone("TalviraScriptDialog"); }));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_FALSE(answers[0].tab_gone);
}

// The tab closed under its dialog: "no", once, and the answer says the tab
// is gone, so that nothing reaches for it.
TEST_F(PageDialogTest, ATabThatGoesAnswersNo)
{
  prompts::PageDialog* dialog = open(prompts::PageDialog::Kind::confirm);
  dialog->show_in_tab();
  ASSERT_TRUE(dialog->get_visible());
  // The tab is destroyed with the dialog open, and then the last reference the test holds is
  // dropped. The exchange clears the member so that TearDown does not release it twice.
  gtk_widget_destroy(tab);
  g_object_unref(std::exchange(tab, nullptr));
  ASSERT_TRUE(pump_until([] { return gone("TalviraScriptDialog"); }));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_TRUE(answers[0].tab_gone);
}

}  // namespace

// Every window and dialog of the program closes by Escape, by its close box
// and by its own button, in any order and again: one row per window and way
// of closing, each window opened, closed that way, opened again and closed
// the next way, with the keyboard, the window manager's message and the
// pointer of the X server, as a user's hand and desktop do.
#include "about/tfoprigramme.h"
#include "engine/security/client_certificates.h"
#include "engine/duties_test_support.h"
#include "engine/page/page_duties.h"
#include "main_window/main_window_fixture.h"
#include "address_bar/security_popover.h"
#include "support/engine_testing.h"
#include "support/test_authority.h"
#include "ui/message_box.h"
#include "base/owned.h"

#include <X11/Xlib.h>
#include <atk/atk.h>
#include <gdk/gdkx.h>
#include <glibmm/spawn.h>
#include <gtest/gtest.h>
#include <gtkmm/checkmenuitem.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/infobar.h>
#include <gtkmm/messagedialog.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Before main(): a namespace needs a process with no threads yet.
const bool trusted = TestAuthority::trust_in_this_process();

enum class Way { escape, close_box, button };

const char* name_of(Way way)
{
  switch (way) {
  case Way::escape:
    return "Escape";
  case Way::close_box:
    return "CloseBox";
  case Way::button:
    return "Button";
  }
  return "?";
}

// The X server's own tools, as the user's hand: xdotool's keys and pointer
// go through the server's input, to the window that has the focus or is
// under the pointer.
void xdotool(const std::vector<std::string>& arguments)
{
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  int status = -1;
  Glib::spawn_sync("", command, Glib::SPAWN_SEARCH_PATH, {}, nullptr, nullptr, &status);
  if (status != 0)
    throw std::runtime_error("xdotool failed");
}

void click_with_pointer(Gtk::Widget& widget)
{
  Gtk::Widget* top = widget.get_toplevel();
  int ox = 0, oy = 0, x = 0, y = 0;
  top->get_window()->get_origin(ox, oy);
  widget.translate_coordinates(*top, widget.get_allocated_width() / 2, widget.get_allocated_height() / 2, x, y);
  xdotool({"mousemove", std::to_string(ox + x), std::to_string(oy + y), "click", "1"});
}

// Shown by the X server, where the window manager placed it: the toolkit
// counts a window mapped as soon as it asked for it, and a window manager
// maps a window into its frame before it shows the frame.
bool on_screen(Gtk::Window& window)
{
  const auto gdk = window.get_window();
  if (!window.get_mapped() || !gdk)
    return false;
  XWindowAttributes attributes{};
  return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(gdk->gobj()), GDK_WINDOW_XID(gdk->gobj()), &attributes) &&
         attributes.map_state == IsViewable;
}

// The close box: under a window manager, its own close (what its close box
// and a pager send); on a bare X server, the message a window manager sends
// the window then.
void close_by_its_box(Gtk::Window& window)
{
  GdkWindow* gdk = window.get_window()->gobj();
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  const ::Window xid = GDK_WINDOW_XID(gdk);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.format = 32;
  event.xclient.window = xid;
  const guint32 now = gdk_x11_get_server_time(gdk);
  if (gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gdk),
                                          gdk_atom_intern_static_string("_NET_CLOSE_WINDOW"))) {
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.data.l[0] = now;
    event.xclient.data.l[1] = 2;  // from a pager or a task list, on the user's word
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureNotifyMask | SubstructureRedirectMask,
               &event);
  } else {
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.data.l[0] = XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = now;
    XSendEvent(display, xid, False, NoEventMask, &event);
  }
  XFlush(display);
}

// Closes, once, the next window that shows and that `is_it` picks, the
// given way; then tells whether the window is gone. It polls from a timer,
// as the windows may run loops of their own.
class Closer {
public:
  Closer(std::function<bool(Gtk::Window&)> is_it, Way way, const char* button)
      : is_it_(std::move(is_it)), way_(way), button_(button ? button : "")
  {
    timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &Closer::poll), 20);
  }
  ~Closer()
  {
    timer_.disconnect();
    guard_.disconnect();
    if (target_ && !deleted_)
      g_object_weak_unref(G_OBJECT(target_), gone_cb, this);
  }

  bool acted() const { return target_ != nullptr; }
  bool deleted() const { return deleted_; }
  bool hidden() const { return deleted_ || (target_ && !gtk_widget_get_visible(GTK_WIDGET(target_))); }
  const std::string& problem() const { return problem_; }
  // Still shown long after: the test hid it, to end a loop of its own
  // that would otherwise run for ever.
  bool forced() const { return forced_; }

private:
  bool poll()
  {
    Gtk::Window* window = nullptr;
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w->get_window_type() == Gtk::WINDOW_TOPLEVEL && on_screen(*w) && is_it_(*w))
        window = w;
    if (!window)
      return true;
    try {
      switch (way_) {
      case Way::escape:
        // Keys go to the window that has the focus: the user's click on it,
        // or the window manager, gives it.
        if (!window->is_active()) {
          if (!asked_focus_)
            window->present();
          asked_focus_ = true;
          return true;
        }
        xdotool({"key", "Escape"});
        break;
      case Way::close_box:
        close_by_its_box(*window);
        break;
      case Way::button: {
        Gtk::Widget* button = nullptr;
        if (!button_.empty())
          button = find_button(*window, button_);
        else if (auto* dialog = dynamic_cast<Gtk::Dialog*>(window))
          button = dialog->get_widget_for_response(Gtk::RESPONSE_CANCEL);
        if (!button) {
          problem_ = "no button «" + button_ + "»";
          break;
        }
        if (!button->get_mapped())
          return true;
        click_with_pointer(*button);
        break;
      }
      }
    } catch (const std::exception& e) {
      problem_ = e.what();
    }
    target_ = window->gobj();
    g_object_weak_ref(G_OBJECT(target_), gone_cb, this);
    guard_ = Glib::signal_timeout().connect(
        [this] {
          if (!hidden()) {
            forced_ = true;
            // A dialog is answered, so that what waits for it goes on.
            if (GTK_IS_DIALOG(target_))
              gtk_dialog_response(GTK_DIALOG(target_), GTK_RESPONSE_DELETE_EVENT);
            gtk_widget_hide(GTK_WIDGET(target_));
          }
          return false;
        },
        20000);
    return false;
  }

  static void gone_cb(gpointer self, GObject*) { static_cast<Closer*>(self)->deleted_ = true; }

  std::function<bool(Gtk::Window&)> is_it_;
  Way way_;
  std::string button_;
  bool asked_focus_ = false;
  GtkWindow* target_ = nullptr;
  bool deleted_ = false;
  bool forced_ = false;
  std::string problem_;
  sigc::connection timer_, guard_;
};

class DialogsCloseTest;

// One window or dialog of the program, and how a test opens it.
struct Subject {
  const char* name;
  // Picks the window among the program's top-levels.
  std::function<bool(Gtk::Window&)> is_it;
  // Its own close or cancel button, by its words; "" for the cancel button
  // of the toolkit's own dialog, in the toolkit's words; null when it has
  // none.
  const char* button;
  // Hidden for the whole run rather than deleted once closed.
  bool kept;
  // Opens it; runs the window's own loop until it closes, for those that
  // have one.
  std::function<void(DialogsCloseTest&)> open;
  // What the closing answered, once it is gone.
  std::function<void(DialogsCloseTest&)> check;
  // Escape is the window's own, not its page's.
  bool escape = true;
  // How long it may take to come, the first time and again.
  std::chrono::milliseconds comes_within = 10s;

  std::vector<Way> ways() const
  {
    std::vector<Way> all;
    if (escape)
      all.push_back(Way::escape);
    all.push_back(Way::close_box);
    if (button)
      all.push_back(Way::button);
    return all;
  }
};

std::function<bool(Gtk::Window&)> named(const std::string& name)
{
  return [name](Gtk::Window& w) { return w.get_name() == name; };
}

std::function<bool(Gtk::Window&)> titled(const std::string& title)
{
  return [title](Gtk::Window& w) { return w.get_title() == title; };
}

struct Row {
  const Subject* subject;
  Way way;
};

void PrintTo(const Row& row, std::ostream* os)
{
  *os << row.subject->name << " by " << name_of(row.way);
}

// Fields at known places of the page, each 100 px high, and what each did.
const char* fields_page = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Поля</title>
<style>body { margin: 0; } .f { display: block; position: absolute; left: 0; width: 300px; height: 100px; }</style>
</head><body>
<input class="f" type="file" id="file" style="top: 0">
<input class="f" type="color" id="colour" value="#000000" style="top: 120px">
<a class="f" href="/file.bin" style="top: 240px">файл</a>
<div class="f" style="top: 360px" onclick="window.open('/popup', 'popup', 'width=400,height=300')">окно</div>
<a class="f" href="tvtest:проверка" style="top: 480px">программа</a>
</body></html>)HTML";

// The rows of the table open their windows from here.
class DialogsCloseTest : public MainWindowTest, public testing::WithParamInterface<Row> {
public:
  using MainWindowTest::browser;
  using MainWindowTest::server;
  using MainWindowTest::window;

  void SetUp() override
  {
    ASSERT_TRUE(trusted) << TestAuthority::failure();
    MainWindowTest::SetUp();
    // Made right after the main window, as at start-up.
    about = TFOPrigramme::create(*window);
    ASSERT_TRUE(pump_until([&] { return window->get_mapped(); }));
    browser(0).signal_progress_change().connect([this](BrowserControl&, int p, int max) {
      if (p >= max)
        ++finished;
    });
    server.add_page("/fields", fields_page);
    server.add_page("/popup", html_page("Окно страницы", "<script>addEventListener('keydown', e => {"
                                                         " document.title = 'Клавиша ' + e.key; });</script>"));
    server.add_handler("/file.bin", [](SoupServerMessage* msg) {
      soup_server_message_set_status(msg, 200, nullptr);
      soup_message_headers_append(soup_server_message_get_response_headers(msg), "Content-Disposition",
                                  "attachment; filename=\"файл.bin\"");
      soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_STATIC, "0123456789", 10);
    });
    server.add_page("/form", html_page("Черновик", "<script>addEventListener('beforeunload', e => {"
                                                   " e.preventDefault(); e.returnValue = ''; });</script>"));
    server.add_page("/elsewhere", html_page("Другая страница"));
    server.add_login_page("/secret", "anna", "s3cret", "Секрет");
    server.add_page("/hang", html_page("Зависает", "<div onclick=\"setTimeout(() => { while (true) {} }, 100)\" "
                                                  "style='position:fixed; left:0; top:0; right:0; bottom:0'>"
                                                  "жми</div>"));
  }

  // Once for the program: the desktop's programs are read again on each change.
  static void SetUpTestSuite() { install_tvtest_handler(); }

  // The question of a site that asks for a client certificate, in tab 0.
  Gtk::InfoBar* certificate_question()
  {
    if (!asking) {
      asking = std::make_unique<LoopbackServer>(TestAuthority::get().server_certificate("127.0.0.1").get(),
                                                G_TLS_AUTHENTICATION_REQUESTED);
      asking->add_page("/", html_page("Сертификат клиента"));
      browser(0).Navigate(asking->url("/"));
    }
    Gtk::InfoBar* question = nullptr;
    pump_until([&] {
      question = find_named<Gtk::InfoBar>(*window, client_certificates::question_name);
      return question && question->get_visible();
    });
    return question;
  }

  // Tab 0's page hangs in a loop of its own, while the user keeps pressing
  // keys in it: what makes the engine check that the page still answers.
  void hang()
  {
    show(server.url("/hang"));
    browser_testing::click_at(view(), 100, 100, 1);
    hung = true;
    keys = Glib::signal_timeout().connect([this] {
      poke();
      return true;
    }, 500);
  }

  // A key straight to the view, past any dialog's grab.
  void poke()
  {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view()));
    if (!target)
      return;
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->key.window = GDK_WINDOW(g_object_ref(target));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.keyval = GDK_KEY_Shift_L;
      gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
      gtk_widget_event(GTK_WIDGET(view()), event);
      gdk_event_free(event);
    }
  }

  // A client certificate and its key in a PKCS#12 file with a password.
  static const std::string& protected_file()
  {
    static const std::string file = [] {
      const std::string pem = TestAuthority::get().client_certificate_file("Анна Петрова");
      // Alone in its folder: the chooser has no other file to settle on
      // while it reads the folder.
      const std::string folder = std::string(g_get_user_cache_dir()) + "/protected-certificate";
      g_mkdir_with_parents(folder.c_str(), 0700);
      const std::string p12 = folder + "/anna.p12";
      run_tool("certtool --to-p12 --load-certificate '" + pem + "' --load-privkey '" + pem +
               "' --p12-name anna --password s3cret --outder --outfile '" + p12 + "'");
      return p12;
    }();
    return file;
  }

  void TearDown() override
  {
    keys.disconnect();
    if (hung)
      webkit_web_view_terminate_web_process(view());
    for (Gtk::Window* w : visible_windows(window.get()))
      w->hide();
    about.reset();
    tls.reset();
    asking.reset();
    MainWindowTest::TearDown();
  }

  WebKitWebView* view() { return browser_testing::view_of(browser(0)); }
  std::string script(const std::string& js) { return browser_testing::run_script(view(), js); }

  // Tab 0 shows `address`, loaded now unless it is there already.
  void show(const std::string& address)
  {
    if (browser(0).LocationURL() != address)
      load_in(0, address);
  }

  // The lock of the address box, clicked as a screen reader does.
  bool click_lock()
  {
    AtkObject* box = gtk_widget_get_accessible(GTK_WIDGET(window->ComboBoxAdres->get_entry()->gobj()));
    for (int i = 0; i < atk_object_get_n_accessible_children(box); ++i) {
      const owned::Object<AtkObject> child(atk_object_ref_accessible_child(box, i));
      if (child && atk_object_get_role(child.get()) == ATK_ROLE_ICON && ATK_IS_ACTION(child.get()))
        return atk_action_do_action(ATK_ACTION(child.get()), 0);
    }
    return false;
  }

  std::unique_ptr<TFOPrigramme> about;
  std::unique_ptr<LoopbackServer> tls, asking;
  int finished = 0;
  int finished_before = 0;
  bool hung = false;
  sigc::connection keys;
  std::string answer;  // what the page's script got
};

const Subject subjects[] = {
  {"About", named("FOPrigramme"), nullptr, true,
   [](DialogsCloseTest& t) { t.window->MOProgramme->activate(); },
   nullptr},
  {"Certificate", named("TalviraCertificate"), "Закрыть", false,
   [](DialogsCloseTest& t) {
     if (!t.tls) {
       t.tls = std::make_unique<LoopbackServer>(TestAuthority::get().server_certificate("127.0.0.1").get());
       t.tls->add_page("/", html_page("Защищённая страница"));
     }
     t.show(t.tls->url("/"));
     ASSERT_TRUE(pump_until([&] { return t.click_lock(); })) << "no lock to click";
     SecurityPopover* popover = t.window->security_popover();
     ASSERT_TRUE(pump_until([&] { return popover && popover->get_mapped(); }));
     ASSERT_TRUE(popover->SecurityShowCertificate->get_visible());
     popover->SecurityShowCertificate->clicked();
   },
   nullptr},
  {"Downloads", named("TalviraDownloads"), nullptr, true,
   [](DialogsCloseTest& t) { BrowserControl::show_downloads(*t.window); },
   nullptr},
  {"MessageBox",
   [](Gtk::Window& w) { return dynamic_cast<Gtk::MessageDialog*>(&w) && w.get_title() == "Тальвира"; }, "ОК",
   false,
   [](DialogsCloseTest& t) { show_message(t.window.get(), "Сообщение программы"); },
   nullptr},
  {"Alert", named("TalviraScriptDialog"), "ОК", false,
   [](DialogsCloseTest& t) {
     t.show(t.server.url("/fields"));
     t.answer = t.script("alert('Привет'); 'дальше'");
   },
   [](DialogsCloseTest& t) { EXPECT_EQ(t.answer, "дальше"); }},
  {"Confirm", named("TalviraScriptDialog"), "Отмена", false,
   [](DialogsCloseTest& t) {
     t.show(t.server.url("/fields"));
     t.answer = t.script("String(confirm('Удалить?'))");
   },
   [](DialogsCloseTest& t) { EXPECT_EQ(t.answer, "false") << "cancelled: the page is told no"; }},
  {"Prompt", named("TalviraScriptDialog"), "Отмена", false,
   [](DialogsCloseTest& t) {
     t.show(t.server.url("/fields"));
     t.answer = t.script("String(prompt('Имя?', 'Анна'))");
   },
   [](DialogsCloseTest& t) { EXPECT_EQ(t.answer, "null") << "cancelled: the page gets nothing typed"; }},
  {"LeavePage", named("TalviraScriptDialog"), "Остаться", false,
   [](DialogsCloseTest& t) {
     t.show(t.server.url("/form"));
     // A page the user never touched may not ask.
     browser_testing::click_at(t.view(), 100, 100, 1);
     t.finished_before = t.finished;
     t.browser(0).Navigate(t.server.url("/elsewhere"));
   },
   [](DialogsCloseTest& t) {
     ASSERT_TRUE(pump_until([&] { return t.finished > t.finished_before; })) << "the stopped load never ended";
     EXPECT_EQ(t.browser(0).LocationURL(), t.server.url("/form")) << "closing it stays on the page";
     EXPECT_EQ(t.server.hits("/elsewhere"), 0);
   }},
  {"Login", named("TalviraLogin"), "Отмена", false,
   [](DialogsCloseTest& t) {
     t.show(t.server.url("/fields"));
     t.finished_before = t.finished;
     t.browser(0).Navigate(t.server.url("/secret"));
   },
   [](DialogsCloseTest& t) {
     ASSERT_TRUE(pump_until([&] { return t.finished > t.finished_before; })) << "the load never ended";
     EXPECT_NE(t.browser(0).LocationName(), "Секрет") << "closing it logs in as nobody";
   }},
  {"FileChooser", named("TalviraFileChooser"), "Отмена", false,
   [](DialogsCloseTest& t) {
     t.show(t.server.url("/fields"));
     browser_testing::click_at(t.view(), 50, 50, 1);
   },
   [](DialogsCloseTest& t) { EXPECT_EQ(t.script("document.getElementById('file').files.length"), "0"); }},
  {"ColourChooser", named("TalviraColorChooser"), "", false,
   [](DialogsCloseTest& t) {
     t.show(t.server.url("/fields"));
     // The engine opens the chooser again only for a field it has to focus
     // anew: the user clicks elsewhere in the page first.
     browser_testing::click_at(t.view(), 600, 600, 1);
     browser_testing::click_at(t.view(), 50, 170, 1);
   },
   [](DialogsCloseTest& t) { EXPECT_EQ(t.script("document.getElementById('colour').value"), "#000000"); }},
  {"SaveChooser", titled("Сохранить файл"), "Отмена", false,
   [](DialogsCloseTest& t) {
     t.show(t.server.url("/fields"));
     browser_testing::click_at(t.view(), 50, 290, 1);
   },
   [](DialogsCloseTest& t) {
     for (Gtk::Window* w : visible_windows(t.window.get()))
       EXPECT_NE(w->get_name(), "TalviraDownloads") << "nothing is saved, nothing listed";
   }},
  {"ExternalProgram", named("TalviraExternal"), "Отмена", false,
   [](DialogsCloseTest& t) {
     t.show(t.server.url("/fields"));
     browser_testing::click_at(t.view(), 50, 530, 1);
   },
   [](DialogsCloseTest& t) { EXPECT_EQ(t.browser(0).LocationURL(), t.server.url("/fields")); }},
  {"ClientCertificateFile", named(client_certificates::file_dialog_name), "Отмена", false,
   [](DialogsCloseTest& t) {
     Gtk::InfoBar* question = t.certificate_question();
     ASSERT_NE(question, nullptr) << "the site never asked";
     // Runs the chooser's loop until it closes.
     find_button(*question, "Выбрать файл…")->clicked();
   },
   [](DialogsCloseTest& t) {
     Gtk::InfoBar* question = t.certificate_question();
     ASSERT_NE(question, nullptr) << "the site's question still waits";
     EXPECT_EQ(find_named<Gtk::ComboBoxText>(*question, "choice")->get_active_row_number(), 0);
   }},
  {"ClientCertificatePassword", named(client_certificates::password_dialog_name), "Отмена", false,
   [](DialogsCloseTest& t) {
     Gtk::InfoBar* question = t.certificate_question();
     ASSERT_NE(question, nullptr) << "the site never asked";
     const std::string file = t.protected_file();
     // The file is chosen; its password is asked for next.
     WindowWatch chooser(client_certificates::file_dialog_name,
                         [&](Gtk::Window& dialog) { choose_file(dialog, file); });
     find_button(*question, "Выбрать файл…")->clicked();
     EXPECT_EQ(chooser.seen(), 1);
     const Glib::ustring problem = find_named<Gtk::Label>(*question, "problem")->get_text();
     EXPECT_EQ(problem, "") << "the file was not read";
   },
   [](DialogsCloseTest& t) {
     Gtk::InfoBar* question = t.certificate_question();
     ASSERT_NE(question, nullptr) << "the site's question still waits";
     EXPECT_EQ(find_named<Gtk::ComboBoxText>(*question, "choice")->get_active_row_number(), 0)
         << "no certificate without its password";
   }},
  // Closed, it waits on the page, and asks again while the page still hangs.
  {"Unresponsive", named("TalviraUnresponsive"), "Подождать", false,
   [](DialogsCloseTest& t) {
     if (!t.hung)
       t.hang();
   },
   [](DialogsCloseTest& t) {
     EXPECT_EQ(t.browser(0).LocationURL(), t.server.url("/hang")) << "the page is not stopped";
     EXPECT_FALSE(webkit_web_view_get_is_web_process_responsive(t.view()));
   },
   true, std::chrono::seconds(3 * page_duties::unresponsive_seconds)},
  {"PageWindow", titled("Окно страницы"), nullptr, false,
   [](DialogsCloseTest& t) {
     // In a window of its own, not in a tab.
     t.window->MNOpenWin->set_active(false);
     t.show(t.server.url("/fields"));
     browser_testing::click_at(t.view(), 50, 410, 1);
   },
   nullptr, false},
};

std::vector<Row> rows()
{
  std::vector<Row> all;
  for (const Subject& s : subjects)
    for (Way way : s.ways())
      all.push_back({&s, way});
  return all;
}

TEST_P(DialogsCloseTest, ClosesThisWayThenOpensAgainAndClosesTheNextWay)
{
  const Subject& subject = *GetParam().subject;
  const std::vector<Way> ways = subject.ways();
  size_t first = 0;
  while (ways[first] != GetParam().way)
    ++first;
  for (const Way way : {ways[first], ways[(first + 1) % ways.size()]}) {
    SCOPED_TRACE(name_of(way));
    Closer closer(subject.is_it, way, subject.button);
    subject.open(*this);
    ASSERT_TRUE(pump_until([&] { return closer.acted(); }, subject.comes_within)) << "never shown";
    ASSERT_EQ(closer.problem(), "");
    if (subject.kept)
      EXPECT_TRUE(pump_until([&] { return closer.hidden(); })) << "still shown";
    else
      EXPECT_TRUE(pump_until([&] { return closer.deleted(); })) << "still there";
    EXPECT_FALSE(closer.forced()) << "it did not close: the test hid it";
    for (Gtk::Window* w : visible_windows(window.get()))
      EXPECT_FALSE(subject.is_it(*w)) << "one of its kind still shown";
    if (subject.check)
      subject.check(*this);
    if (HasFatalFailure())
      return;
  }
  EXPECT_TRUE(window->get_visible()) << "the main window and its tabs stay";
}

INSTANTIATE_TEST_SUITE_P(EachWindow, DialogsCloseTest, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.subject->name) + "_" + name_of(info.param.way);
                         });

// The view under `root`, or null.
WebKitWebView* view_under(GtkWidget* root)
{
  if (WEBKIT_IS_WEB_VIEW(root))
    return WEBKIT_WEB_VIEW(root);
  WebKitWebView* found = nullptr;
  if (GTK_IS_CONTAINER(root)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* c = children; c && !found; c = c->next)
      found = view_under(GTK_WIDGET(c->data));
    g_list_free(children);
  }
  return found;
}

class PageWindowTest : public DialogsCloseTest {};

// A page's own window is a browser window, as the main one: Escape in it is
// the page's (to close a box of the page's, to stop a game), not a way to
// close the window.
TEST_F(PageWindowTest, EscapeGoesToItsPageAndTheWindowStays)
{
  window->MNOpenWin->set_active(false);
  show(server.url("/fields"));
  browser_testing::click_at(view(), 50, 410, 1);
  Gtk::Window* popup = nullptr;
  ASSERT_TRUE(pump_until([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (on_screen(*w) && w->get_title() == "Окно страницы")
        popup = w;
    return popup != nullptr;
  }));
  WebKitWebView* page = view_under(GTK_WIDGET(popup->gobj()));
  ASSERT_NE(page, nullptr);
  // The user clicks into the page, which has the keys from then on.
  browser_testing::click_at(page, 10, 10, 1);
  popup->present();
  ASSERT_TRUE(pump_until([&] { return popup->is_active(); }));
  xdotool({"key", "Escape"});
  EXPECT_TRUE(pump_until([&] { return popup->get_title() == "Клавиша Escape"; })) << popup->get_title();
  EXPECT_TRUE(popup->get_visible());

  close_by_its_box(*popup);
  EXPECT_TRUE(pump_until([&] {
    for (Gtk::Window* w : visible_windows(window.get()))
      if (w->get_title().raw().rfind("Клавиша", 0) == 0)
        return false;
    return true;
  })) << "the close box closes it";
}

}  // namespace

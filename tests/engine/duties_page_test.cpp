#include "engine/page/page_duties.h"
#include "engine/page/script_dialogs.h"
#include "engine/duties_test_support.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/infobar.h>
#include <gtkmm/messagedialog.h>

#include <csignal>

namespace {

// --- crashes

// A page that runs a worker, so that its web process has a thread the
// others lack and the test can tell which process to kill.
constexpr const char* worker_thread = "WebCore: Worker";
std::string page_with_worker(const std::string& title)
{
  return html_page(title, "<script>window.w = new Worker(URL.createObjectURL(new Blob("
                          "['setInterval(function () {}, 1000)'])));</script>");
}

TEST_F(DutiesTest, AKilledWebProcessShowsTheCrashPageAndReloadBringsThePageBack)
{
  server.add_page("/victim", page_with_worker("Страница-жертва"));
  server.add_page("/bystander", html_page("Соседняя вкладка"));
  ControlWindow second;
  BrowserControl* other = second.control;
  other->Navigate(server.url("/bystander"));
  ASSERT_TRUE(pump_until([&] { return other->LocationName() == "Соседняя вкладка"; }));

  load(server.url("/victim"));
  std::vector<pid_t> victims;
  ASSERT_TRUE(pump_until([&] {
    victims = browser_testing::web_processes_with_thread(worker_thread);
    return !victims.empty();
  })) << "no web process runs the page's worker";
  ASSERT_EQ(victims.size(), 1u);
  kill(victims[0], SIGKILL);

  ASSERT_TRUE(wait_for_title("Страница аварийно завершилась"));
  EXPECT_EQ(control->LocationURL(), server.url("/victim")) << "the address stays";
  EXPECT_EQ(browser_testing::run_script(browser_testing::view_of(*other), "document.title"),
            "Соседняя вкладка")
      << "the other tab still works";

  script("document.getElementById('reload').click(); 1");
  ASSERT_TRUE(wait_for_title("Страница-жертва"));
  EXPECT_EQ(server.hits("/victim"), 2);
  EXPECT_EQ(other->LocationName(), "Соседняя вкладка");
}

// --- script dialogs

TEST_F(DutiesTest, APageThatKeepsRaisingDialogsCanBeSilenced)
{
  server.add_page("/flood", html_page("Поток", "<script>"
                                              "for (let i = 1; i <= 6; ++i) alert('Сообщение ' + i);"
                                              "document.title = 'Конец ' + confirm('Ещё?');"
                                              "</script>"));
  std::vector<std::string> texts;
  std::vector<bool> offered;
  WindowWatch watch("TalviraScriptDialog", [&](Gtk::Window& window) {
    auto& dialog = dynamic_cast<Gtk::MessageDialog&>(window);
    EXPECT_FALSE(dialog.get_modal()) << "the dialog holds its tab, not the whole window";
    EXPECT_EQ(dialog.get_transient_for(), &this->window);
    EXPECT_EQ(dialog.get_title(), "Страница 127.0.0.1 сообщает");
    texts.push_back(dialog.property_text().get_value());
    auto* block = find_named<Gtk::CheckButton>(dialog, "block");
    offered.push_back(block != nullptr);
    if (block)
      block->set_active(true);
    Gtk::Button* ok = find_button(dialog, "ОК");
    ASSERT_NE(ok, nullptr);
    ok->clicked();
  });
  control->Navigate(server.url("/flood"));
  ASSERT_TRUE(wait_for_title("Конец false")) << texts.size() << " dialogs seen";

  const int shown = script_dialogs::shown_before_offer + 1;
  ASSERT_EQ(texts.size(), static_cast<size_t>(shown)) << "blocked dialogs are not shown";
  for (int i = 0; i < shown; ++i) {
    EXPECT_EQ(texts[i], "Сообщение " + std::to_string(i + 1));
    EXPECT_EQ(offered[i], i >= script_dialogs::shown_before_offer) << "dialog " << i + 1;
  }

  // The site stays silent for the run, whichever of its pages asks.
  server.add_page("/again", html_page("Снова", "<script>alert('Ещё раз'); document.title = 'Тихо';</script>"));
  load(server.url("/again"));
  ASSERT_TRUE(wait_for_title("Тихо"));
  EXPECT_EQ(texts.size(), static_cast<size_t>(shown));
}

// Presses `label` on each dialog named `name` as it shows, remembering how
// many came.
struct DialogPresser {
  DialogPresser(const std::string& name, const std::string& label, std::function<void(Gtk::Window&)> before = {})
      : watch(name, [label, before](Gtk::Window& w) {
          if (before)
            before(w);
          if (Gtk::Button* button = find_button(w, label))
            button->clicked();
        })
  {
  }
  WindowWatch watch;
};

TEST_F(DutiesTest, APageThatAlertsAndReloadsDoesNotHoldTheTab)
{
  server.add_page("/trap", html_page("Ловушка", "<script>for (let i = 0; i < 3; ++i) alert('Попались!'); "
                                                "location.reload();</script>"));
  server.add_page("/free", html_page("Свобода"));
  Gtk::Window* shown = nullptr;
  WindowWatch watch("TalviraScriptDialog", [&](Gtk::Window& w) { shown = &w; });
  control->Navigate(server.url("/trap"));
  ASSERT_TRUE(pump_until([&] { return shown != nullptr; })) << "no dialog";
  EXPECT_FALSE(shown->get_modal());

  // Its tab goes out of sight and back: so does the dialog.
  control->hide();
  EXPECT_TRUE(pump_until([&] { return !shown->get_visible(); }));
  control->show();
  EXPECT_TRUE(pump_until([&] { return shown->get_visible(); }));

  // The user goes elsewhere without answering it.
  control->Navigate(server.url("/free"));
  ASSERT_TRUE(wait_for_title("Свобода"));
  EXPECT_EQ(server.hits("/free"), 1);
  pump_for(500ms);
  EXPECT_EQ(watch.seen(), 1);
  EXPECT_TRUE(visible_windows(&window).empty()) << "the trap's dialog stays up";
}

TEST_F(DutiesTest, APageLoopingOnDialogsItMayNoLongerShowIsOfferedToBeStoppedAtOnce)
{
  server.add_page("/loop", html_page("Петля", "<script>for (let n = 1; ; ++n) alert(n);</script>"));
  DialogPresser blocker("TalviraScriptDialog", "ОК", [](Gtk::Window& w) {
    if (auto* block = find_named<Gtk::CheckButton>(w, "block"))
      block->set_active(true);
  });
  // Asked while the engine still sees the page as responsive: not after the
  // usual wait for a hanging page.
  bool asked_early = false;
  DialogPresser stopper("TalviraUnresponsive", "Остановить", [&](Gtk::Window&) {
    asked_early = webkit_web_view_get_is_web_process_responsive(view());
  });
  control->Navigate(server.url("/loop"));
  ASSERT_TRUE(wait_for_title("Страница остановлена")) << blocker.watch.seen() << " dialogs";
  EXPECT_EQ(blocker.watch.seen(), script_dialogs::shown_before_offer + 1);
  EXPECT_EQ(stopper.watch.seen(), 1);
  EXPECT_TRUE(asked_early);
}

// The page that raised the alert is gone once the user goes elsewhere, with
// the alert answered or left open: the page now in the tab answers, and
// nobody offers to stop it.
TEST_F(DutiesTest, AnAlertBlamesNoPageThatComesAfterIt)
{
  server.add_page("/alerts", html_page("Сообщает", "<script>alert('Привет'); document.title = 'Ответили';</script>"));
  server.add_page("/other", html_page("Другой сайт"));
  std::string other = server.url("/other");
  other.replace(other.find("127.0.0.1"), 9, "localhost");
  WindowWatch offers("TalviraUnresponsive", [](Gtk::Window&) {});
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "left open");
    WindowWatch alerts("TalviraScriptDialog", [answered](Gtk::Window& w) {
      if (answered)
        find_button(w, "ОК")->clicked();
    });
    control->Navigate(server.url("/alerts"));
    if (answered)
      ASSERT_TRUE(wait_for_title("Ответили"));
    else
      ASSERT_TRUE(pump_until([&] { return alerts.seen() == 1; }));
    control->Navigate(other);
    ASSERT_TRUE(wait_for_title("Другой сайт"));
    pump_for(std::chrono::seconds(page_duties::unresponsive_seconds + 5));
    EXPECT_EQ(offers.seen(), 0) << "a page that answers was called unresponsive";
    EXPECT_EQ(script("document.title"), "Другой сайт");
  }
}

// The leave-page question speaks of the page being left, and staying keeps
// the tab where it was.
TEST_F(DutiesTest, TheLeavePageQuestionNamesThePageLeftAndStayingKeepsIt)
{
  server.add_page("/form", html_page("Черновик", "<script>addEventListener('beforeunload', e => {"
                                                 " e.preventDefault(); e.returnValue = ''; });</script>"
                                                 "<textarea style='width:100%; height:300px'></textarea>"));
  server.add_page("/elsewhere", html_page("Другой сайт"));
  load(server.url("/form"));
  // A page the user never touched may not ask.
  browser_testing::click_at(view(), 100, 100, 1);
  std::string said;
  DialogPresser stay("TalviraScriptDialog", "Остаться", [&](Gtk::Window& w) {
    said = dynamic_cast<Gtk::MessageDialog&>(w).property_secondary_text().get_value();
  });
  std::string elsewhere = server.url("/elsewhere");
  elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "localhost");
  const int before = finished;
  control->Navigate(elsewhere);
  ASSERT_TRUE(pump_until([&] { return stay.watch.seen() == 1; })) << "no leave-page question";
  EXPECT_NE(said.find("127.0.0.1"), std::string::npos) << said;
  EXPECT_EQ(said.find("localhost"), std::string::npos) << said;
  ASSERT_TRUE(pump_until([&] { return finished > before; })) << "the cancelled load never ended";
  EXPECT_EQ(control->LocationURL(), server.url("/form"));
  EXPECT_EQ(server.hits("/elsewhere"), 0);
}

// A key for the page straight to its view, past any dialog's grab: what
// makes the engine check that the page still answers.
void poke(WebKitWebView* view)
{
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
  if (!window)
    return;
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = GDK_KEY_Shift_L;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(view), event);
    gdk_event_free(event);
  }
}

// While the page waits on the user, it is not hanging; once free, a page
// that really hangs is still offered to be stopped.
struct WaitingCase {
  const char* name;
  const char* script;       // run on the user's click
  const char* dialog_name;  // of the window the page waits on
};

class WaitingPage : public DutiesTest, public testing::WithParamInterface<WaitingCase> {};

TEST_P(WaitingPage, IsNotOfferedToBeStopped)
{
  const WaitingCase& c = GetParam();
  server.add_page("/wait", html_page("Ждёт", std::string("<div onclick=\"") + c.script +
                                                "; setTimeout(() => { while (true) {} }, 100)\" "
                                                "style='position:fixed; left:0; top:0; right:0; bottom:0'>"
                                                "жми</div>"));
  load(server.url("/wait"));
  WindowWatch offers("TalviraUnresponsive", [](Gtk::Window&) {});
  // The user keeps pressing keys in the page all along.
  sigc::connection keys = Glib::signal_timeout().connect([this] {
    poke(view());
    return true;
  }, 500);
  // The print dialog runs a loop of its own: everything while it is up
  // happens from timers.
  int offers_while_waiting = -1;
  bool closed = false;
  WindowWatch dialog(c.dialog_name, [&](Gtk::Window& w) {
    Glib::signal_timeout().connect_once(
        [&, waiting_on = w.gobj()] {
          offers_while_waiting = offers.seen();
          gtk_dialog_response(GTK_DIALOG(waiting_on), GTK_RESPONSE_CANCEL);
          closed = true;
        },
        (page_duties::unresponsive_seconds + 5) * 1000);
  });
  browser_testing::click_at(view(), 100, 100, 1);
  ASSERT_TRUE(pump_until([&] { return closed; }, std::chrono::seconds(3 * page_duties::unresponsive_seconds)))
      << "no " << c.dialog_name << " or it never closed";
  EXPECT_EQ(offers_while_waiting, 0) << "offered to stop a page that waits on its dialog";

  // Now the page's loop hangs it for real.
  EXPECT_TRUE(pump_until([&] { return offers.seen() == 1; }, std::chrono::seconds(3 * page_duties::unresponsive_seconds)));
  keys.disconnect();
  webkit_web_view_terminate_web_process(view());
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, WaitingPage,
    testing::Values(WaitingCase{"Alert", "alert('Подождите')", "TalviraScriptDialog"},
                    WaitingCase{"Print", "window.print()", "GtkPrintUnixDialog"}),
    [](const testing::TestParamInfo<WaitingCase>& info) { return std::string(info.param.name); });

// --- popups

// "/opener" tries a window as it loads, and a thousand on every click
// anywhere in the view.
TEST_F(DutiesTest, APopupNeedsAClickAndOneClickOpensOneWindow)
{
  server.add_page("/opener", html_page("Открывашка", R"html(<script>window.open('/popup')</script>
    <div onclick="for (let i = 0; i < 1000; ++i) window.open('/popup?' + i)"
         style="position:fixed; left:0; top:0; right:0; bottom:0">жми</div>)html"));
  server.add_page("/popup", html_page("Всплывашка"));
  int blocked = 0, requests = 0;
  page_duties::popup_blocked(view()).connect([&] { ++blocked; });
  control->signal_new_window2().connect([&](BrowserControl&, BrowserControl::Dispatch&, bool&) { ++requests; });

  load(server.url("/opener"));
  ASSERT_TRUE(pump_until([&] { return blocked == 1; })) << "the blocked popup was not reported";
  EXPECT_EQ(requests, 0);

  for (int click = 1; click <= 2; ++click) {
    browser_testing::click_at(view(), 100, 100, 1);
    ASSERT_TRUE(pump_until([&] { return requests == click; })) << "click " << click;
    pump_for(1s);
    EXPECT_EQ(requests, click) << "one click, one window";
    EXPECT_GT(blocked, click) << "the rest are reported";
  }
  ASSERT_TRUE(pump_until([&] { return server.hits("/popup") == 2; }));

  // A separate window says where it is, and the user cannot edit that.
  std::vector<Gtk::Entry*> addresses;
  ASSERT_TRUE(pump_until([&] {
    addresses.clear();
    for (Gtk::Window* w : visible_windows(&window))
      if (auto* address = find_named<Gtk::Entry>(*w, "address"))
        addresses.push_back(address);
    return addresses.size() == 2;
  })) << addresses.size() << " separate windows";
  for (Gtk::Entry* address : addresses) {
    EXPECT_FALSE(address->get_editable());
    EXPECT_TRUE(pump_until([&] { return address->get_text().find(server.url("/popup?")) == 0; }))
        << address->get_text();
  }
  for (Gtk::Window* w : visible_windows(&window))
    gtk_widget_destroy(GTK_WIDGET(w->gobj()));
}

// "/links": one link to "/target" («Цель») that covers the view's top left
// 400×300 pixels, where the tests click.
void serve_link_page(LoopbackServer& server)
{
  server.add_page("/links", html_page("Ссылки", "<a id='l' href='/target' style='display:block; "
                                               "position:absolute; left:0; top:0; width:400px; "
                                               "height:300px'>ссылка</a>"));
  server.add_page("/target", html_page("Цель"));
}

TEST_F(DutiesTest, AMiddleClickOnALinkAsksForANewWindow)
{
  serve_link_page(server);
  ControlWindow second;
  BrowserControl* other = second.control;
  int requests = 0;
  control->signal_new_window2().connect([&](BrowserControl&, BrowserControl::Dispatch& target, bool&) {
    ++requests;
    target = other->automation_object();
  });
  load(server.url("/links"));

  browser_testing::click_at(view(), 100, 100, 2);
  ASSERT_TRUE(pump_until([&] { return other->LocationName() == "Цель"; }))
      << requests << " new-window requests";
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(control->LocationURL(), server.url("/links")) << "the page itself stays";
}

// --- permissions

TEST_F(DutiesTest, APermissionIsAskedInTheTabDeniedByDefaultAndRemembered)
{
  server.add_page("/ask", html_page("Спрашивает"));
  load(server.url("/ask"));
  const std::string request = "Notification.requestPermission().then(r => document.title = r); 1";
  script(request);
  Gtk::InfoBar* bar = nullptr;
  ASSERT_TRUE(pump_until([&] { return (bar = find_named<Gtk::InfoBar>(*control, "TalviraQuestion")); }));
  ASSERT_NE(find_button(*bar, "Разрешить"), nullptr);
  Gtk::Button* deny = find_button(*bar, "Запретить");
  ASSERT_NE(deny, nullptr);
  deny->clicked();
  ASSERT_TRUE(wait_for_title("denied"));
  pump_until([&] { return !find_named<Gtk::InfoBar>(*control, "TalviraQuestion"); }, 2s);
  EXPECT_EQ(find_named<Gtk::InfoBar>(*control, "TalviraQuestion"), nullptr);

  script("document.title = 'снова'; " + request);
  ASSERT_TRUE(wait_for_title("denied"));
  EXPECT_EQ(find_named<Gtk::InfoBar>(*control, "TalviraQuestion"), nullptr) << "the answer is kept";
}

int count_bars(Gtk::Widget& root)
{
  int bars = root.get_name() == "TalviraQuestion" && dynamic_cast<Gtk::InfoBar*>(&root);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      bars += count_bars(*child);
  return bars;
}

TEST_F(DutiesTest, APermissionQuestionLeftUnansweredIsAskedAgainOnTheNextRequest)
{
  server.add_page("/ask", html_page("Спрашивает"));
  server.add_page("/next", html_page("Дальше"));
  const std::string request = "Notification.requestPermission().then(r => document.title = r); 1";
  load(server.url("/ask"));
  script(request);
  ASSERT_TRUE(pump_until([&] { return count_bars(*control) == 1; })) << "no question";

  // The user goes on without a word; the bar goes with the page.
  load(server.url("/next"));
  ASSERT_TRUE(pump_until([&] { return count_bars(*control) == 0; })) << "the bar stayed";

  script(request);
  ASSERT_TRUE(pump_until([&] { return count_bars(*control) > 0; }))
      << "the unanswered question was taken for a refusal; the page got: " << control->LocationName();
  EXPECT_EQ(control->LocationName(), "Дальше") << "nothing was answered for the user";
  // The page's request reaches us before its script's result does.
  script(request);
  EXPECT_EQ(count_bars(*control), 1) << "one question at a time in a tab";

  Gtk::Button* allow = find_button(*find_named<Gtk::InfoBar>(*control, "TalviraQuestion"), "Разрешить");
  ASSERT_NE(allow, nullptr);
  allow->clicked();
  ASSERT_TRUE(wait_for_title("granted"));
  script("document.title = 'снова'; " + request);
  ASSERT_TRUE(wait_for_title("granted"));
  EXPECT_EQ(count_bars(*control), 0) << "the answer is kept";
}

// A page's own window asks in a bar of its own, not in the tab that opened
// it, nor in a dialog.
TEST_F(DutiesTest, APagesOwnWindowAsksInItsOwnBar)
{
  server.add_page("/opener", html_page("Открывает", "<div onclick=\"window.open('/asker')\" "
                                                    "style='position:fixed; left:0; top:0; right:0; bottom:0'>жми</div>"));
  server.add_page("/asker", html_page("Спрашивает", "<script>navigator.geolocation.getCurrentPosition("
                                                    "() => document.title = 'где', e => document.title = 'код ' + e.code);"
                                                    "</script>"));
  load(server.url("/opener"));
  browser_testing::click_at(view(), 100, 100, 1);

  Gtk::Window* popup = nullptr;
  Gtk::InfoBar* bar = nullptr;
  std::vector<std::string> seen;
  ASSERT_TRUE(pump_until([&] {
    seen.clear();
    for (Gtk::Window* w : visible_windows(&window)) {
      seen.push_back(w->get_title());
      if ((bar = find_named<Gtk::InfoBar>(*w, "TalviraQuestion"))) {
        popup = w;
        return true;
      }
    }
    return false;
  })) << "no question in a window of its own; windows: " << testing::PrintToString(seen);
  auto* address = find_named<Gtk::Entry>(*popup, "address");
  ASSERT_NE(address, nullptr) << "the question is in a page's own window";
  EXPECT_EQ(address->get_text(), server.url("/asker"));
  EXPECT_EQ(find_named<Gtk::InfoBar>(*control, "TalviraQuestion"), nullptr) << "not in the tab that opened it";

  find_button(*bar, "Запретить")->clicked();
  EXPECT_TRUE(pump_until([&] { return popup->get_title() == "код 1"; })) << popup->get_title();
  EXPECT_EQ(find_named<Gtk::InfoBar>(*popup, "TalviraQuestion"), nullptr);
  gtk_widget_destroy(GTK_WIDGET(popup->gobj()));
}

// --- a page that keeps asking

// The frames' answers reach the page, which counts the refusals; it says
// when all have asked.
std::string page_of_frames(int frames)
{
  const std::string count = std::to_string(frames);
  return html_page("Спрашивает", "<script>"
      "let refused = 0, loaded = 0;"
      "addEventListener('message', e => { if (e.data === 1) document.title = 'отказано ' + (++refused); });"
      "for (let i = 0; i < " + count + "; ++i) {"
      "  const frame = document.createElement('iframe');"
      "  frame.src = '/frame';"
      "  frame.onload = () => {"
      "    if (++loaded === " + count + ") document.title = 'все спросили';"
      "  };"
      "  document.body.appendChild(frame);"
      "}</script>");
}

Gtk::Label* first_label(Gtk::Widget& root)
{
  if (auto* label = dynamic_cast<Gtk::Label*>(&root))
    return label;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (Gtk::Label* hit = first_label(*child))
        return hit;
  return nullptr;
}

// Sends the pointer into `button`, then presses and releases it over it,
// through the toolkit's event delivery, all at once: no time passes
// between the question's coming up and this click.
void click_as_pointer(Gtk::Button& button)
{
  GdkWindow* target = nullptr;
  for (GList* child = gdk_window_peek_children(button.get_window()->gobj()); child; child = child->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
    if (owner == button.gobj())
      target = GDK_WINDOW(child->data);
  }
  ASSERT_NE(target, nullptr) << "the button has no window of its own";
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  const double x = button.get_allocated_width() / 2.0, y = button.get_allocated_height() / 2.0;
  int ox = 0, oy = 0;
  gdk_window_get_origin(target, &ox, &oy);
  GdkEvent* enter = gdk_event_new(GDK_ENTER_NOTIFY);
  enter->crossing.window = GDK_WINDOW(g_object_ref(target));
  enter->crossing.send_event = TRUE;
  enter->crossing.time = GDK_CURRENT_TIME;
  enter->crossing.x = x;
  enter->crossing.y = y;
  enter->crossing.x_root = ox + x;
  enter->crossing.y_root = oy + y;
  enter->crossing.mode = GDK_CROSSING_NORMAL;
  enter->crossing.detail = GDK_NOTIFY_NONLINEAR;
  gdk_event_set_device(enter, pointer);
  gtk_main_do_event(enter);
  gdk_event_free(enter);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE})
    send_button_event(target, type, x, y);
}

// Two hundred frames ask where the user is, then the page asks (on a click
// of the user's, as it must) to show notifications: one bar, the window as
// it was, one answer for all the frames, and the other question after it.
TEST_F(DutiesTest, AFrameStormAsksOneQuestionAtATimeAndLeavesTheWindowAsItWas)
{
  server.add_page("/frame", html_page("Рамка", "<script>navigator.geolocation.getCurrentPosition("
                                               "() => parent.postMessage(0, '*'), e => parent.postMessage(e.code, '*'));"
                                               "</script>"));
  server.add_page("/many", page_of_frames(200));
  server.add_page("/next", html_page("Дальше"));
  pump_until([&] { return window.get_window() && window.get_window()->get_height() > 1; });
  const int width = window.get_window()->get_width(), height = window.get_window()->get_height();

  control->Navigate(server.url("/many"));
  ASSERT_TRUE(pump_until([&] { return control->LocationName() == "все спросили"; }, 60s)) << control->LocationName();
  script("Notification.requestPermission(); 1");
  Gtk::InfoBar* bar = nullptr;
  Gtk::Label* waiting = nullptr;
  ASSERT_TRUE(pump_until([&] {
    bar = find_named<Gtk::InfoBar>(*control, "TalviraQuestion");
    waiting = bar ? find_named<Gtk::Label>(*bar, "waiting") : nullptr;
    return waiting && waiting->get_visible();
  })) << control->LocationName() << ", " << count_bars(*control) << " bars"
            << (bar ? ": " + first_label(*bar)->get_text() : Glib::ustring());
  pump_for(200ms);
  EXPECT_EQ(count_bars(*control), 1);
  EXPECT_EQ(first_label(*bar)->get_text(), "Сайт 127.0.0.1 хочет узнать, где вы находитесь.");
  EXPECT_EQ(waiting->get_text(), "Ещё 1 вопрос ждёт своей очереди.");
  EXPECT_EQ(window.get_window()->get_width(), width);
  EXPECT_EQ(window.get_window()->get_height(), height);

  Gtk::Button* deny = find_button(*bar, "Запретить");
  ASSERT_TRUE(pump_until([&] { return deny->is_sensitive(); }));
  click_as_pointer(*deny);
  EXPECT_TRUE(wait_for_title("отказано 200")) << "every frame hears the one answer; the page got: "
                                             << control->LocationName();
  ASSERT_TRUE(pump_until([&] {
    bar = find_named<Gtk::InfoBar>(*control, "TalviraQuestion");
    return bar && bar->get_mapped() && first_label(*bar)->get_text() == "Сайт 127.0.0.1 хочет показывать уведомления.";
  })) << "the question that waited comes next";
  EXPECT_FALSE(find_named<Gtk::Label>(*bar, "waiting")->get_visible());
  EXPECT_EQ(count_bars(*control), 1);

  load(server.url("/next"));
  EXPECT_EQ(control->LocationName(), "Дальше");
  EXPECT_TRUE(pump_until([&] { return count_bars(*control) == 0; }));
  EXPECT_EQ(window.get_window()->get_height(), height);
}

// A button where «Разрешить» comes up, double-clicked: the first click
// asks, the bar pushes the page down, and the second lands on the bar's
// button as it comes up. It answers nothing; a click once the bar has been
// there a moment, in the same place, does.
TEST_F(DutiesTest, AClickOnAQuestionJustShownAnswersNothing)
{
  server.add_page("/trap", html_page("Ловушка", "<button style='position: fixed; left: 0; top: 0; width: 100%; "
      "height: 80px' onclick='Notification.requestPermission().then(r => document.title = r)'>Дважды</button>"));
  load(server.url("/trap"));
  browser_testing::click_at(view(), 40, 40, 1);
  Gtk::InfoBar* bar = nullptr;
  Gtk::Button* allow = nullptr;
  ASSERT_TRUE(pump_until([&] {
    bar = find_named<Gtk::InfoBar>(*control, "TalviraQuestion");
    allow = bar ? find_button(*bar, "Разрешить") : nullptr;
    return allow && allow->get_mapped() && allow->get_allocated_width() > 1;
  })) << "the click asks";
  click_as_pointer(*allow);
  ASSERT_EQ(find_named<Gtk::InfoBar>(*control, "TalviraQuestion"), bar);
  ASSERT_TRUE(bar->get_visible()) << "the click went to a question just shown";
  EXPECT_NE(control->LocationName(), "granted");

  ASSERT_TRUE(pump_until([&] { return allow->is_sensitive(); })) << "the question's buttons stay shut";
  // Moved, it waits again.
  int x = 0, y = 0;
  window.get_position(x, y);
  window.move(x + 40, y + 30);
  EXPECT_TRUE(pump_until([&] { return !allow->is_sensitive(); })) << "the window moved, the buttons stayed open";
  ASSERT_TRUE(pump_until([&] { return allow->is_sensitive(); }));
  click_as_pointer(*allow);
  EXPECT_TRUE(wait_for_title("granted")) << control->LocationName();
  EXPECT_TRUE(pump_until([&] { return count_bars(*control) == 0; }));
}

}  // namespace

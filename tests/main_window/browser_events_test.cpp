#include "main_window_fixture.h"
#include "support/engine_testing.h"
#include "support/fake_browser_control.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <glibmm/spawn.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>
#include <vector>

using namespace UMainBrowser;

namespace {

constexpr const char* waiting = " Ждите! Загружаем страничку!";
constexpr const char* done = " Загрузка завершена!";

// The progress handler on its own, over fake controls whose title and
// address the test sets.
class ProgressHandlerTest : public testing::Test {
protected:
  void SetUp() override
  {
    window = TFMain::create();
    window->show();
    fake().name = "Заголовок страницы";
    fake().url = "http://127.0.0.1/страница";
    window->ComboBoxAdres->show_address("прежний адрес");
  }
  FakeBrowserControl& fake(int i = 0) { return *fakes.made[i]; }

  UseFakeBrowserControls fakes;
  std::unique_ptr<TFMain> window;
};

struct ProgressCase {
  const char* name;
  int progress, progress_max;
  const char* status;
  int bar;
  bool finished;
};

class ProgressEvents : public ProgressHandlerTest, public testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressEvents, ShowStatusBarAndOnceFinishedTitleAndAddress)
{
  const ProgressCase& c = GetParam();
  window->WebBrowser_ProgressChange(fake(), c.progress, c.progress_max);
  EXPECT_EQ(window->status_text(), c.status);
  EXPECT_EQ(window->progress_position(), c.bar);
  EXPECT_EQ(window->tab_caption(0), c.finished ? "Заголовок страницы" : "Новая вкладка");
  EXPECT_EQ(window->ComboBoxAdres->get_entry_text(), c.finished ? "http://127.0.0.1/страница" : "прежний адрес");
  EXPECT_EQ(window->ComboBoxAdres->entry_count(), 0) << "the history is not touched";
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ProgressEvents,
    testing::Values(ProgressCase{"Half", 50, 100, waiting, 50, false},
                    ProgressCase{"NotScaledByMax", 5000, 10000, waiting, 100, false},
                    ProgressCase{"Equal", 100, 100, done, 0, true},
                    ProgressCase{"BothZero", 0, 0, done, 0, true},
                    ProgressCase{"Beyond", 150, 100, done, 0, true},
                    ProgressCase{"MinusOne", -1, 0, waiting, 0, false},
                    ProgressCase{"NegativeMax", 3, -5, done, 0, true}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

TEST_F(ProgressHandlerTest, CaptionIsTheFirstThirtyCharactersOfTheTitle)
{
  const struct { Glib::ustring title, caption; } cases[] = {
    {"Очень длинный заголовок страницы на кириллице", "Очень длинный заголовок страни"},
    {"Двенадцать!", "Двенадцать!"},
    {"ровно тридцать знаков здесь..", "ровно тридцать знаков здесь.."},
    {"😀 emoji и ещё сорок с лишним знаков в заголовке", "😀 emoji и ещё сорок с лишним з"},
  };
  for (const auto& c : cases) {
    fake().name = c.title;
    window->WebBrowser_ProgressChange(fake(), 100, 100);
    EXPECT_EQ(window->tab_caption(0), c.caption);
    EXPECT_LE(window->tab_caption(0).size(), 30u);
  }
}

TEST_F(ProgressHandlerTest, ABackgroundTabGetsOnlyItsOwnTitle)
{
  window->MNewListClick();
  window->PageControl1->set_current_page(0);
  window->WebBrowser_ProgressChange(fake(0), 40, 100);
  fake(1).name = "Фоновая вкладка";
  fake(1).url = "http://127.0.0.1/фон";

  window->WebBrowser_ProgressChange(fake(1), 10, 100);
  window->WebBrowser_ProgressChange(fake(1), 100, 100);
  EXPECT_EQ(window->tab_caption(1), "Фоновая вкладка");
  EXPECT_EQ(window->tab_caption(0), "Новая вкладка");
  EXPECT_EQ(window->status_text(), waiting);
  EXPECT_EQ(window->progress_position(), 40);
  EXPECT_EQ(window->ComboBoxAdres->get_entry_text(), "talvira:start") << "the first tab's own address";
}

TEST_F(ProgressHandlerTest, TheRequestsKeptFromATabsPageShowInThatTabsTooltip)
{
  window->MNewListClick();
  auto tooltip = [&](int tab) {
    Gtk::Widget* label = window->PageControl1->get_tab_label(*TabSheets[tab]);
    return label->get_has_tooltip() ? label->get_tooltip_text() : Glib::ustring();
  };
  fake(1).raise_blocked(1);
  fake(1).raise_blocked(17);
  EXPECT_EQ(tooltip(1), "Заблокировано запросов к рекламе и счётчикам: 17");
  EXPECT_EQ(tooltip(0), "") << "the other tab's page";
  // A new page starts with none.
  fake(1).raise_blocked(0);
  EXPECT_EQ(tooltip(1), "");
}

// What the box, the status and the bar show after each step: always what
// the active tab last reported.
TEST_F(ProgressHandlerTest, TheBoxStatusAndBarDescribeTheActiveTab)
{
  window->MNewListClick();
  window->PageControl1->set_current_page(0);
  Gtk::Entry* entry = window->ComboBoxAdres->get_entry();
  const Glib::ustring final = "http://127.0.0.1/страница";
  struct Step {
    const char* name;
    std::function<void()> act;
    Glib::ustring box, status;
    int bar;
  };
  const Step steps[] = {
    {"load in tab 1",
     [&] {
       entry->grab_focus();
       entry->set_text("127.0.0.1/страница");
       press_key(*window, GDK_KEY_Return);
       fake(0).raise_progress(30, 100);
     },
     "127.0.0.1/страница", waiting, 30},
    {"switch to tab 2 while tab 1 loads", [&] { window->PageControl1->set_current_page(1); }, "", "", 0},
    {"tab 1 finishes in the background",
     [&] {
       fake(0).raise_progress(70, 100);
       fake(0).raise_progress(100, 100);
     },
     "", "", 0},
    {"switch back", [&] { window->PageControl1->set_current_page(0); }, final, done, 0},
    {"tab 2 starts loading",
     [&] {
       window->PageControl1->set_current_page(1);
       fake(1).raise_progress(45, 100);
     },
     "", waiting, 45},
    {"tab 1 picked while tab 2 loads", [&] { window->PageControl1->set_current_page(0); }, final, done, 0},
    {"new blank tab", [&] { window->MNewListClick(); }, "", "", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(window->ComboBoxAdres->get_entry_text(), step.box);
    EXPECT_EQ(window->status_text(), step.status);
    EXPECT_EQ(window->progress_position(), step.bar);
  }
  EXPECT_EQ(window->tab_caption(0), "Заголовок страницы");
  // The keyboard's focus reaches the box once the window has it; on a loaded
  // X server that comes a moment after the window is shown.
  ASSERT_TRUE(pump_until([&] { return window->is_active(); }));
  EXPECT_TRUE(entry->has_focus()) << "a new tab waits for an address";

  // Enter in the blank tab sends its own, empty text; no other tab's address.
  press_key(*window, GDK_KEY_Return);
  EXPECT_EQ(fake(2).navigated, std::vector<Glib::ustring>{""});
  EXPECT_EQ(fake(0).navigated, (std::vector<Glib::ustring>{"talvira:start", "127.0.0.1/страница"}));
  EXPECT_TRUE(fake(1).navigated.empty());
}

TEST_F(ProgressHandlerTest, WhatTheUserTypedOutlivesALoadAndStaysWithItsTab)
{
  window->MNewListClick();
  window->PageControl1->set_current_page(0);
  Gtk::Entry* entry = window->ComboBoxAdres->get_entry();
  fake(0).raise_progress(20, 100);
  entry->grab_focus();
  entry->set_text("");
  type_text(*window, "http://typed.test/");

  fake(0).raise_progress(100, 100);
  EXPECT_EQ(entry->get_text(), "http://typed.test/") << "the finishing load kept off the box";
  EXPECT_EQ(window->status_text(), done);
  EXPECT_EQ(window->tab_caption(0), "Заголовок страницы");

  window->PageControl1->set_current_page(1);
  EXPECT_EQ(entry->get_text(), "");
  window->PageControl1->set_current_page(0);
  EXPECT_EQ(entry->get_text(), "http://typed.test/") << "the edit stays with its tab";

  entry->grab_focus();
  press_key(*window, GDK_KEY_Escape);
  EXPECT_EQ(entry->get_text(), "http://127.0.0.1/страница") << "Escape restores the page's address";
  fake(0).url = "http://127.0.0.1/дальше";
  fake(0).raise_progress(100, 100);
  EXPECT_EQ(entry->get_text(), "http://127.0.0.1/дальше") << "with the edit over, loads show again";
  EXPECT_EQ(fake(0).navigated, std::vector<Glib::ustring>{"talvira:start"}) << "typing sends nothing";
  EXPECT_EQ(window->ComboBoxAdres->entry_count(), 0);
}

TEST_F(ProgressHandlerTest, TheShownAddressIsNotCompletedFromTheHistory)
{
  window->ComboBoxAdres->get_entry()->grab_focus();
  window->ComboBoxAdres->get_entry()->set_text("http://127.0.0.1/страница/дальше");
  press_key(*window, GDK_KEY_Return);
  window->WebBrowser_ProgressChange(fake(), 100, 100);
  pump_for(600ms);
  EXPECT_EQ(window->ComboBoxAdres->get_entry_text(), "http://127.0.0.1/страница");
}

TEST_F(ProgressHandlerTest, FullScreenLeavesThePageAloneAndLeavingRestoresEverything)
{
  window->MNewListClick();
  window->PageControl1->set_current_page(0);
  fake(1).raise_full_screen(true);
  EXPECT_TRUE(window->MainMenu1->get_visible()) << "a background tab does not take the window";

  fake(0).raise_full_screen(true);
  for (Gtk::Widget* bar : {static_cast<Gtk::Widget*>(window->MainMenu1), static_cast<Gtk::Widget*>(window->CoolBar1),
                           static_cast<Gtk::Widget*>(window->Panel1), static_cast<Gtk::Widget*>(window->StatusBarMain)})
    EXPECT_FALSE(bar->get_visible());
  EXPECT_FALSE(window->PageControl1->get_show_tabs());
  std::vector<Glib::ustring> hints;
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    if (w->get_visible() && w->get_window_type() == Gtk::WINDOW_POPUP)
      if (auto* label = dynamic_cast<Gtk::Label*>(w->get_child()))
        hints.push_back(label->get_text());
  EXPECT_EQ(hints, std::vector<Glib::ustring>{"127.0.0.1 показывает страницу во весь экран — Esc для выхода"})
      << "the notice names whose page fills the screen";

  fake(0).raise_full_screen(false);
  for (Gtk::Widget* bar : {static_cast<Gtk::Widget*>(window->MainMenu1), static_cast<Gtk::Widget*>(window->CoolBar1),
                           static_cast<Gtk::Widget*>(window->Panel1), static_cast<Gtk::Widget*>(window->StatusBarMain)})
    EXPECT_TRUE(bar->get_visible());
  EXPECT_TRUE(window->PageControl1->get_show_tabs());
}

// Against the engine: titles and addresses as the pages have them.
TEST_F(MainWindowTest, ALoadedPagePutsItsTitleOnTheTabAndItsAddressInTheBox)
{
  server.add_page("/long", html_page("Очень длинный заголовок страницы на кириллице"));
  server.add_page("/short", html_page("Двенадцать!"));
  load_in(0, server.url("/long"));
  EXPECT_EQ(window->tab_caption(0), "Очень длинный заголовок страни");
  EXPECT_EQ(window->ComboBoxAdres->get_entry_text(), server.url("/long"));
  EXPECT_EQ(window->status_text(), done);
  EXPECT_EQ(window->progress_position(), 0);
  load_in(0, server.url("/short"));
  EXPECT_EQ(window->tab_caption(0), "Двенадцать!");
}

TEST_F(MainWindowTest, TheBoxShowsWhereARedirectEndedUp)
{
  server.add_handler("/old", [](SoupServerMessage* msg) {
    soup_server_message_set_redirect(msg, 302, "/new");
  });
  server.add_page("/new", html_page("Новое место"));
  wait_for_load(0, [&](BrowserControl& b) { b.Navigate(server.url("/old")); });
  EXPECT_EQ(window->ComboBoxAdres->get_entry_text(), server.url("/new"));
}

TEST_F(MainWindowTest, ABackgroundTabFinishingLeavesTheActiveTabAlone)
{
  server.add_page("/front", html_page("Передняя"));
  server.add_page("/back", html_page("Фоновая"));
  window->MNewListClick();
  window->PageControl1->set_current_page(0);
  load_in(0, server.url("/front"));
  window->ComboBoxAdres->get_entry()->set_text("набрано пользователем");
  window->StatusBarMain->push("прежний текст");

  wait_for_load(1, [&](BrowserControl& b) { b.Navigate(server.url("/back")); });
  EXPECT_EQ(window->tab_caption(1), "Фоновая");
  EXPECT_EQ(window->tab_caption(0), "Передняя");
  EXPECT_EQ(window->ComboBoxAdres->get_entry_text(), "набрано пользователем");
  EXPECT_EQ(window->status_text(), "прежний текст");
}

// A mail page counting new letters once it has loaded, in a background tab
// and in the active one.
TEST_F(MainWindowTest, ATitleThePageChangesLaterReachesItsTabActiveOrNot)
{
  server.hold("/count");
  server.add_page("/mail", html_page("Входящие", "<script>fetch('/count').then(() => {"
                                                 " document.title = '(3) Входящие — почта пользователя'; })</script>"));
  window->MNewListClick();
  load_in(0, server.url("/mail"));
  load_in(1, server.url("/mail"));
  ASSERT_TRUE(pump_until([&] { return server.held_count() == 2; })) << "the pages never asked for their count";
  EXPECT_EQ(window->tab_caption(0), "Входящие");
  EXPECT_EQ(window->tab_caption(1), "Входящие");
  server.release_held();
  for (int tab : {0, 1})
    EXPECT_TRUE(pump_until([&] { return window->tab_caption(tab) == "(3) Входящие — почта пользоват"; }))
        << "tab " << tab << ": " << window->tab_caption(tab);
}

// The caption's label, as the tab strip shows it.
Gtk::Label* caption_label(TFMain& window, int tab)
{
  auto* box = dynamic_cast<Gtk::Box*>(window.PageControl1->get_tab_label(*window.PageControl1->get_nth_page(tab)));
  for (Gtk::Widget* child : box ? box->get_children() : std::vector<Gtk::Widget*>{})
    if (auto* label = dynamic_cast<Gtk::Label*>(child))
      return label;
  return nullptr;
}

TEST_F(MainWindowTest, APageChangingItsTitleOnEveryStepRedrawsTheTabSeldom)
{
  server.hold("/go");
  // A step a task: changes within one task reach the browser as one.
  server.add_page("/ticker", html_page("Счётчик", "<script>const steps = new MessageChannel(); let i = 0;"
                                                  "steps.port1.onmessage = () => { document.title = 'Шаг ' + ++i;"
                                                  " if (i < 10000) steps.port2.postMessage(0); };"
                                                  "fetch('/go').then(() => steps.port2.postMessage(0));</script>"));
  load_in(0, server.url("/ticker"));
  ASSERT_TRUE(pump_until([&] { return server.held_count() == 1; }));
  Gtk::Label* label = caption_label(*window, 0);
  ASSERT_NE(label, nullptr);
  int changes = 0, redraws = 0;
  const gulong watch = g_signal_connect(browser_testing::view_of(browser(0)), "notify::title",
                                        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }),
                                        &changes);
  label->property_label().signal_changed().connect([&] { ++redraws; });
  server.release_held();
  EXPECT_TRUE(pump_until([&] { return window->tab_caption(0) == "Шаг 10000"; }, 30s)) << window->tab_caption(0);
  g_signal_handler_disconnect(browser_testing::view_of(browser(0)), watch);
  EXPECT_GT(changes, 100) << "the engine passed on few of the changes";
  EXPECT_LT(redraws * 10, changes) << "the tab followed every change";
}

TEST_F(MainWindowTest, AVideoThatCannotPlayIsExplainedInItsTabsStatus)
{
  server.add_page("/broken.mp4", std::string(4096, 'x'), "video/mp4");
  server.add_page("/video", html_page("Видео", "<video src=\"/broken.mp4\"></video>"));
  load_in(0, server.url("/video"));
  EXPECT_TRUE(pump_until([&] { return window->status_text().find(" Видео не воспроизводится") == 0; }))
      << window->status_text();
}

// Moves the X server's pointer to (x, y) of `widget`, as a hand does.
void move_pointer_to(Gtk::Widget& widget, int x, int y)
{
  Gtk::Widget* top = widget.get_toplevel();
  int origin_x = 0, origin_y = 0, wx = 0, wy = 0;
  top->get_window()->get_origin(origin_x, origin_y);
  widget.translate_coordinates(*top, x, y, wx, wy);
  int status = -1;
  Glib::spawn_sync("", std::vector<std::string>{"xdotool", "mousemove", std::to_string(origin_x + wx),
                                                std::to_string(origin_y + wy)},
                   Glib::SPAWN_SEARCH_PATH, {}, nullptr, nullptr, &status);
  ASSERT_EQ(status, 0) << "xdotool failed";
}

TEST_F(MainWindowTest, TheLinkUnderThePointerShowsInTheStatusBarUntilItLeaves)
{
  // The link's host is "пример.рф" in punycode, behind a user name and password.
  server.add_page("/links", "<!doctype html><title>Ссылки</title><body style='margin:0'>"
                            "<a href='http://user:secret@xn--e1afmkfd.xn--p1ai/%D0%BF%D1%83%D1%82%D1%8C'"
                            " style='display:block;height:200px'>ссылка</a></body>");
  load_in(0, server.url("/links"));
  ASSERT_EQ(window->status_text(), done);
  const std::string shown = "http://пример.рф/путь";

  move_pointer_to(browser(0), 100, 100);
  EXPECT_TRUE(pump_until([&] { return window->status_text() == shown; })) << window->status_text();
  EXPECT_EQ(TabStates[0].status, done) << "the tab's own status is kept";
  move_pointer_to(browser(0), 100, 400);
  EXPECT_TRUE(pump_until([&] { return window->status_text() == done; })) << window->status_text();

  // Back on the link, then out of the page altogether.
  move_pointer_to(browser(0), 100, 100);
  ASSERT_TRUE(pump_until([&] { return window->status_text() == shown; })) << window->status_text();
  move_pointer_to(*window->StatusBarMain, 10, 5);
  EXPECT_TRUE(pump_until([&] { return window->status_text() == done; })) << window->status_text();
}

TEST_F(MainWindowTest, ABackgroundTabsLinkLeavesTheStatusBarAlone)
{
  server.add_page("/page", html_page("Страница"));
  load_in(0, server.url("/page"));
  window->MNewListClick();
  load_in(1, server.url("/page"));
  window->PageControl1->set_current_page(0);
  window->StatusBarMain->push("прежний текст");

  browser(1).signal_link_hover().emit(browser(1), "http://example.com/");
  EXPECT_EQ(window->status_text(), "прежний текст");
  browser(1).signal_link_hover().emit(browser(1), "");
  EXPECT_EQ(window->status_text(), "прежний текст");

  // The active tab's own link, and leaving it, show that tab's status again.
  browser(0).signal_link_hover().emit(browser(0), "http://example.com/");
  EXPECT_EQ(window->status_text(), "http://example.com/");
  browser(0).signal_link_hover().emit(browser(0), "");
  EXPECT_EQ(window->status_text(), TabStates[0].status);
}

// A tab whose page makes sound has a mark beside its caption, whichever tab
// is shown; the caption itself stays the title.
TEST_F(MainWindowTest, ATabMakingSoundIsMarked)
{
  server.add_page("/sound", html_page("Звучит", R"html(<div style="position:fixed; inset:0"
    onclick="if (window.tone) { tone.close(); tone = null; } else { tone = new AudioContext();
             const o = tone.createOscillator(); o.connect(tone.destination); o.start(); }">жми</div>)html"));
  load_in(0, server.url("/sound"));
  window->MNewListClick();
  auto* box = dynamic_cast<Gtk::Box*>(window->PageControl1->get_tab_label(*TabSheets[0]));
  ASSERT_NE(box, nullptr);
  const auto mark_shown = [&] {
    for (Gtk::Widget* child : box->get_children())
      if (child->get_name() == "TabSound")
        return child->get_visible();
    return false;
  };
  const auto caption = [&] {
    for (Gtk::Widget* child : box->get_children())
      if (auto* label = dynamic_cast<Gtk::Label*>(child))
        return label->get_text();
    return Glib::ustring();
  };
  window->PageControl1->set_current_page(0);
  browser_testing::click_at(browser_testing::view_of(browser(0)), 100, 100, 1);
  ASSERT_TRUE(pump_until(mark_shown)) << "no mark while the page plays";
  EXPECT_EQ(caption(), "Звучит");
  window->PageControl1->set_current_page(1);
  pump_for(200ms);
  EXPECT_TRUE(mark_shown()) << "the mark went with the tab out of sight";
  window->PageControl1->set_current_page(0);
  browser_testing::click_at(browser_testing::view_of(browser(0)), 100, 100, 1);
  EXPECT_TRUE(pump_until([&] { return !mark_shown(); })) << "the mark stayed after the sound";
}

// Where a page's new window goes, as a click on a target=_blank link asks.
struct NewWindowCase {
  const char* name;
  int tabs;        // open before the click
  int active;      // index of the tab holding the link
  bool open_here;  // "Открывать новые окна в этом браузере"
  int lands_in;    // tab index that shows the new window, or -1: a separate window
};

class NewWindows : public MainWindowTest, public testing::WithParamInterface<NewWindowCase> {};

TEST_P(NewWindows, FollowThePolicy)
{
  const NewWindowCase& c = GetParam();
  server.add_page("/link", html_page("Ссылка", "<a href=\"/target\" target=\"_blank\" style=\"position:fixed;"
                                               "top:0;left:0;right:0;bottom:0\">новое окно</a>"));
  server.add_page("/target", html_page("Новое окно"));
  server.add_page("/old", html_page("Старое"));
  while (TabsCreated < c.tabs)
    window->MNewListClick();
  if (c.active + 1 < c.tabs)
    load_in(c.active + 1, server.url("/old"));
  window->PageControl1->set_current_page(c.active);
  load_in(c.active, server.url("/link"));
  window->MNOpenWin->set_active(c.open_here);
  const auto windows_before = visible_windows().size();

  auto* view = dynamic_cast<Gtk::Container&>(browser(c.active)).get_children().front();
  click_middle_of(*view);

  if (c.lands_in >= 0) {
    ASSERT_TRUE(pump_until([&] { return TabsCreated > c.lands_in && browser(c.lands_in).LocationName() == "Новое окно"; }))
        << "the new window never showed in tab " << c.lands_in + 1;
    EXPECT_EQ(active(), c.lands_in);
    EXPECT_EQ(TabsCreated, std::max(c.tabs, c.lands_in + 1));
    EXPECT_EQ(browser(c.lands_in).LocationURL(), server.url("/target"));
    ASSERT_TRUE(pump_until([&] { return window->tab_caption(c.lands_in) == "Новое окно"; }));
    EXPECT_EQ(visible_windows().size(), windows_before);
  } else {
    ASSERT_TRUE(pump_until([&] { return visible_windows().size() == windows_before + 1; }))
        << "no separate window opened";
    EXPECT_EQ(TabsCreated, c.tabs);
    EXPECT_EQ(active(), c.active);
    Gtk::Window* separate = visible_windows(window.get()).front();
    EXPECT_TRUE(pump_until([&] { return separate->get_title() == "Новое окно"; }));
  }
  EXPECT_EQ(browser(c.active).LocationURL(), server.url("/link")) << "the page with the link stays";
}

INSTANTIATE_TEST_SUITE_P(
    Policy, NewWindows,
    testing::Values(NewWindowCase{"FiveTabsAddsTheSixth", 5, 4, true, 5},
                    NewWindowCase{"AtTheLimitReplacesTheNextTab", 12, 3, true, 4},
                    NewWindowCase{"AtTheLimitFromTheLastTabOpensASeparateWindow", 12, 11, true, -1},
                    NewWindowCase{"UncheckedOpensASeparateWindow", 2, 1, false, -1}),
    [](const testing::TestParamInfo<NewWindowCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, APageOpeningWindowsInALoopNeitherFreezesNorStacksMessages)
{
  server.add_page("/flood", html_page("Поток", "<div onclick=\"for (let i = 0; i < 40; ++i) "
                                              "window.open('/t?' + i)\" style=\"position:fixed;"
                                              "top:0;left:0;right:0;bottom:0\">жми</div>"));
  server.add_page("/t", html_page("Окно"));
  load_in(0, server.url("/flood"));
  DialogAnswerer answerer;
  auto* view = dynamic_cast<Gtk::Container&>(browser(0)).get_children().front();
  click_middle_of(*view);
  pump_for(3s);

  EXPECT_TRUE(answerer.answered().empty()) << "new windows never show the tab-limit message";
  EXPECT_LE(TabsCreated, MaxTabs);
  EXPECT_GE(TabsCreated, 2) << "the click's window opened";
  bool tick = false;
  Glib::signal_timeout().connect_once([&] { tick = true; }, 10);
  EXPECT_TRUE(pump_until([&] { return tick; }, 2s));
  for (Gtk::Window* w : visible_windows(window.get()))
    w->close();
}

TEST_F(MainWindowTest, PopupsWithoutAUserGestureStayBlocked)
{
  server.add_page("/pushy", html_page("Навязчивая", "<script>window.open('/t'); window.open('/t', '_blank');</script>"));
  server.add_page("/t", html_page("Окно"));
  load_in(0, server.url("/pushy"));
  pump_for(1s);
  EXPECT_EQ(TabsCreated, 1);
  EXPECT_TRUE(visible_windows(window.get()).empty());
}

TEST_F(MainWindowTest, ABlockedPopupIsReportedUntilTheUserLoadsAgain)
{
  server.add_page("/later", html_page("Позже", "<script>setTimeout(() => window.open('/t'), 200)</script>"));
  server.add_page("/t", html_page("Окно"));
  load_in(0, server.url("/later"));
  ASSERT_TRUE(pump_until([&] { return window->status_text() == " Всплывающее окно заблокировано"; }))
      << window->status_text();
  EXPECT_EQ(TabsCreated, 1);
  wait_for_load(0, [&](BrowserControl&) { window->MRenewClick(); });
  EXPECT_EQ(window->status_text(), " Загрузка завершена!");
}

TEST_F(MainWindowTest, APopupBlockedWhileLoadingStaysReportedInItsTab)
{
  server.add_page("/pushy", html_page("Навязчивая", "<script>window.open('/t')</script>"));
  server.add_page("/t", html_page("Окно"));
  server.add_page("/plain", html_page("Простая"));
  bool blocked = false;
  browser(0).signal_popup_blocked().connect([&](BrowserControl&) { blocked = true; });
  load_in(0, server.url("/pushy"));
  ASSERT_TRUE(pump_until([&] { return blocked; }));
  pump_for(300ms);
  EXPECT_EQ(window->status_text(), " Всплывающее окно заблокировано") << "the finished load hid it";

  window->MNewListClick();
  EXPECT_EQ(window->status_text(), "");
  window->PageControl1->set_current_page(0);
  EXPECT_EQ(window->status_text(), " Всплывающее окно заблокировано");

  window->ComboBoxAdres->get_entry()->grab_focus();
  window->ComboBoxAdres->get_entry()->set_text(server.url("/plain"));
  wait_for_load(0, [&](BrowserControl&) { press_key(*window, GDK_KEY_Return); });
  EXPECT_EQ(window->status_text(), " Загрузка завершена!") << "the user's next load ends the notice";
}

// At the limit a new window replaces the next tab's page; that tab's Back
// still leads to what it showed before.
TEST_F(MainWindowTest, ATabReplacedByANewWindowKeepsItsHistory)
{
  server.add_page("/link", html_page("Ссылка", "<a href=\"/target\" target=\"_blank\" style=\"position:fixed;"
                                               "top:0;left:0;right:0;bottom:0\">новое окно</a>"));
  server.add_page("/target", html_page("Новое окно"));
  server.add_page("/a", html_page("Первая"));
  server.add_page("/b", html_page("Вторая"));
  while (TabsCreated < MaxTabs)
    window->MNewListClick();
  load_in(4, server.url("/a"));
  load_in(4, server.url("/b"));
  window->PageControl1->set_current_page(3);
  load_in(3, server.url("/link"));

  auto* view = dynamic_cast<Gtk::Container&>(browser(3)).get_children().front();
  click_middle_of(*view);
  ASSERT_TRUE(pump_until([&] { return active() == 4 && window->tab_caption(4) == "Новое окно"; }))
      << "the new window never replaced tab 5";
  ASSERT_EQ(browser(4).LocationURL(), server.url("/target"));

  wait_for_load(4, [&](BrowserControl&) { click(window->TBBack); });
  EXPECT_EQ(browser(4).LocationURL(), server.url("/b"));
  EXPECT_EQ(window->ComboBoxAdres->get_entry_text(), server.url("/b"));
  wait_for_load(4, [&](BrowserControl&) { window->MBackClick(); });
  EXPECT_EQ(browser(4).LocationURL(), server.url("/a"));
  wait_for_load(4, [&](BrowserControl&) { window->MForwardClick(); });
  wait_for_load(4, [&](BrowserControl&) { window->MForwardClick(); });
  EXPECT_EQ(browser(4).LocationURL(), server.url("/target"));
}

TEST_F(MainWindowTest, WindowCloseInASeparateWindowClosesThatWindowOnly)
{
  server.add_page("/opener", html_page("Открывающая", "<a href=\"/closer\" target=\"_blank\" style=\"position:fixed;"
                                                     "top:0;left:0;right:0;bottom:0\">окно</a>"));
  server.add_page("/closer", html_page("Закроется", "<script>setTimeout(() => window.close(), 300)</script>"));
  window->MNOpenWin->set_active(false);
  load_in(0, server.url("/opener"));
  auto* view = dynamic_cast<Gtk::Container&>(browser(0)).get_children().front();
  click_middle_of(*view);
  ASSERT_TRUE(pump_until([&] { return visible_windows(window.get()).size() == 1; }));
  ASSERT_TRUE(pump_until([&] { return visible_windows(window.get()).empty(); })) << "the window stayed";
  EXPECT_TRUE(window->get_visible());
  EXPECT_EQ(TabsCreated, 1);
  EXPECT_EQ(browser(0).LocationURL(), server.url("/opener"));
}

}  // namespace

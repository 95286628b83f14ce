/*
 * Drives a real main window against a loopback server and checks what its browser commands do:
 * keys, find bar, zoom, printing and page source. The tests load pages into numbered tabs, put the
 * focus in the page or the address box, send a key to the window and then poll the main loop until
 * the effect shows. Page content is read back through scripts run in the WebKit view, and fetches
 * are judged by the server's hit counts. A page must be registered with the server before it is
 * loaded, and its tab must be the current one before a key is pressed.
 */
#include "engine/core/webkit_browser_control.h"
#include "prompts/find_bar.h"
#include "main_window_fixture.h"
#include "support/engine_testing.h"
#include "base/owned.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <fstream>
#include <glibmm/miscutils.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace UMainBrowser;

namespace {

// Joining two of these with | gives an int in C++, which is why the key table casts the result
// back to GdkModifierType.
constexpr auto ctrl = GDK_CONTROL_MASK;
constexpr auto alt = GDK_MOD1_MASK;
constexpr auto shift = GDK_SHIFT_MASK;
const auto none = GdkModifierType(0);

class BrowserToolsTest : public MainWindowTest {
protected:
  // The base SetUp goes first because the server used below belongs to the base fixture. The two
  // pages are the stock targets for tests that just need somewhere to go.
  void SetUp() override
  {
    MainWindowTest::SetUp();
    server.add_page("/a", html_page("Первая", "<p>первая страница</p>"));
    server.add_page("/b", html_page("Вторая", "<p>вторая страница</p>"));
  }

  // The WebKit widget behind a tab's browser control, needed wherever a test calls the WebKit or
  // GTK C API directly.
  WebKitWebView* view(int index) { return browser_testing::view_of(browser(index)); }
  std::string script(int index, const std::string& js) { return browser_testing::run_script(view(index), js); }
  Gtk::Entry& box() { return *window->ComboBoxAdres->get_entry(); }

  // Takes the view of the current tab, so a test must switch tabs before calling this, not after.
  void focus_page() { gtk_widget_grab_focus(GTK_WIDGET(view(active()))); }
  void focus_box() { box().grab_focus(); }

  // The key is given to the window and not to a chosen widget, so the focus set beforehand decides
  // which widget competes for it.
  void press(guint key, GdkModifierType mods = GdkModifierType(0)) { press_key(*window, key, mods); }

  // A passing hint over the window showing `text`.
  bool hint_shows(const std::string& text)
  {
    // The list of toplevels also holds hidden windows, hence the visibility check. A hint is
    // recognised as a popup whose direct child is a label with exactly this text.
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w->get_window_type() == Gtk::WINDOW_POPUP && w->get_visible())
        if (auto* label = dynamic_cast<Gtk::Label*>(w->get_child()); label && label->get_text() == text)
          return true;
    // Reached when no visible popup matches, including when a hint with another text is up.
    return false;
  }
};

// --- keys

struct KeyCase {
  // Goes into the failure message, as the rows share one assertion.
  const char* name;
  guint key;
  GdkModifierType mods;
  // Brings the window into the state the key needs. It runs before the focus is set, so it may
  // switch tabs or load pages freely.
  std::function<void()> before;
  // Polled for up to five seconds after the key press, so it must stay true once the effect has
  // come, or at least long enough to be seen.
  std::function<bool()> happened;
};

// Runs one table of keys twice, first with the focus in the page and then in the address box. The
// rows share one window and run in order, so some start from what an earlier row left: Alt+Right
// needs the history made for Alt+Left, and "F11 leaves" needs the full screen that "F11" entered.
TEST_F(BrowserToolsTest, EveryKeyActsWithTheFocusInThePageAndInTheAddressBox)
{
  // The reload rows count fetches of this page, apart from the pages other rows visit.
  server.add_page("/r", html_page("Обновляемая"));
  server.add_page("/slow-a", html_page("Медленная"));
  server.add_page("/slow-b", html_page("Медленная"));
  load_in(0, server.url("/a"));
  for (int i = 0; i < 2; ++i)
    window->MNewListClick();
  // Tabs 1 and 2 get real pages so that the switching rows move between loaded tabs.
  load_in(1, server.url("/a"));
  load_in(2, server.url("/b"));
  ASSERT_EQ(TabsCreated, 3);

  // Readings taken by a row's `before` and compared in its `happened`. The lambdas hold them by
  // reference, so they must be declared before the table and outlive it.
  int hits = 0, tabs = 0, reloads = 0;
  double zoom = 1.0;
  auto on_tab = [&](int tab) { window->PageControl1->set_current_page(tab); };
  // Builds a row that proves a reload by the server's count and not by the look of the page. Four
  // key combinations share it.
  auto reload_case = [&](const char* name, guint key, GdkModifierType mods) {
    return KeyCase{name, key, mods,
                   [&] {
                     // The key acts on the tab on show, so tab 0 must be current before its page
                     // is loaded and reloaded.
                     on_tab(0);
                     // A request the last Stop left hanging must not hold this one up.
                     server.release_held();
                     // A page of its own each time: loading the address already shown is
                     // the engine's to treat as a reload or a replacement.
                     load_in(0, server.url("/r?" + std::to_string(++reloads)));
                     // Read after the load, so the load's own fetch is already in it. If /r?1
                     // brought the count to 1, the key must bring it to 2.
                     hits = server.hits("/r");
                   },
                   [&] { return server.hits("/r") > hits; }};
  };
  int slow = 0;
  // Finds the downloads window by its widget name, and gives null while it is hidden or not yet
  // made.
  const auto downloads = [] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w->get_name() == "TalviraDownloads" && w->get_visible())
        return w;
    // The cast gives this return the same type as the one in the loop, which a lambda with a
    // deduced return type requires.
    return static_cast<Gtk::Window*>(nullptr);
  };
  // Tab counts are read inside the lambdas because rows add tabs: from 3 tabs, Ctrl+T makes 4, so
  // the next row wraps from index 3 to 0, and Ctrl+U later makes 5. The second pass goes on from
  // there.
  const std::vector<KeyCase> cases = {
    {"Ctrl+T", GDK_KEY_t, ctrl, [&] { tabs = TabsCreated; }, [&] { return TabsCreated == tabs + 1; }},
    {"Ctrl+Tab wraps", GDK_KEY_Tab, ctrl, [&] { on_tab(TabsCreated - 1); }, [&] { return active() == 0; }},
    {"Ctrl+Shift+Tab wraps", GDK_KEY_ISO_Left_Tab, GdkModifierType(ctrl | shift), [&] { on_tab(0); },
     [&] { return active() == TabsCreated - 1; }},
    {"Ctrl+PgDn", GDK_KEY_Page_Down, ctrl, [&] { on_tab(0); }, [&] { return active() == 1; }},
    {"Ctrl+PgUp", GDK_KEY_Page_Up, ctrl, [&] { on_tab(1); }, [&] { return active() == 0; }},
    {"Alt+2", GDK_KEY_2, alt, [&] { on_tab(0); }, [&] { return active() == 1; }},
    {"Alt+9 is the last", GDK_KEY_9, alt, [&] { on_tab(0); }, [&] { return active() == TabsCreated - 1; }},
    reload_case("F5", GDK_KEY_F5, none),
    reload_case("Ctrl+R", GDK_KEY_r, ctrl),
    reload_case("Ctrl+F5", GDK_KEY_F5, ctrl),
    reload_case("Ctrl+Shift+R", GDK_KEY_R, GdkModifierType(ctrl | shift)),
    {"Alt+Left", GDK_KEY_Left, alt,
     [&] {
       // Two loads in a row leave /a behind /b in the history, so Back has a known target. The
       // next row goes Forward to /b from there and would fail if this one had not gone back.
       on_tab(0);
       load_in(0, server.url("/a"));
       load_in(0, server.url("/b"));
     },
     [&] { return browser(0).LocationURL() == server.url("/a") && !browser(0).Busy(); }},
    {"Alt+Right", GDK_KEY_Right, alt, [&] { on_tab(0); }, [&] { return browser(0).LocationURL() == server.url("/b"); }},
    {"Escape stops a load", GDK_KEY_Escape, none,
     [&] {
       on_tab(0);
       // The row runs once in each pass: `slow` becomes 1 and picks /slow-a, then 2 and picks
       // /slow-b, so the second pass does not ask for the address the first one stopped.
       const std::string path = ++slow % 2 ? "/slow-a" : "/slow-b";
       server.release_held();
       // Must come before Navigate, or the server could answer at once and leave Escape nothing to
       // stop.
       server.hold(path);
       browser(0).Navigate(server.url(path));
       // Waits until the request has reached the server and the tab is loading. An ASSERT inside a
       // lambda leaves just the lambda, so after a failure here the key is still pressed and
       // checked.
       ASSERT_TRUE(pump_until([&] { return server.held_count() > 0 && browser(0).Busy(); }));
     },
     [&] { return !browser(0).Busy(); }},
    {"Ctrl+L", GDK_KEY_l, ctrl, [&] { on_tab(0); },
     [&] {
       // The whole address must be selected, not merely focused. Selection bounds and the size of
       // a Glib::ustring both count characters, so they compare equal for non-ASCII text too.
       int start = 0, end = 0;
       return window->get_focus() == &box() && box().get_selection_bounds(start, end) && start == 0 &&
              end == static_cast<int>(box().get_text().size());
     }},
    {"Alt+D", GDK_KEY_d, alt, [&] { on_tab(0); }, [&] { return window->get_focus() == &box(); }},
    {"F6", GDK_KEY_F6, none, [&] { on_tab(0); }, [&] { return window->get_focus() == &box(); }},
    {"Ctrl+plus", GDK_KEY_plus, GdkModifierType(ctrl | shift), [&] { on_tab(0); zoom = browser(0).Zoom(); },
     [&] { return browser(0).Zoom() > zoom; }},
    {"Ctrl+minus", GDK_KEY_minus, ctrl, [&] { on_tab(0); zoom = browser(0).Zoom(); },
     [&] { return browser(0).Zoom() < zoom; }},
    {"Ctrl+0", GDK_KEY_0, ctrl, [&] { on_tab(0); window->zoom_page(1); }, [&] { return browser(0).Zoom() == 1.0; }},
    {"Ctrl+F", GDK_KEY_f, ctrl, [&] { on_tab(0); },
     [&] { return window->find_bar() && window->find_bar()->get_visible() && window->get_focus() == &window->find_bar()->entry_; }},
    {"Escape closes the find bar", GDK_KEY_Escape, none, [&] { on_tab(0); window->find_in_page(); },
     [&] { return !window->find_bar()->get_visible(); }},
    {"F3 opens the find bar", GDK_KEY_F3, none, [&] { on_tab(1); }, [&] { return window->find_bar() && window->find_bar()->get_visible(); }},
    {"Ctrl+U", GDK_KEY_u, ctrl, [&] { on_tab(0); tabs = TabsCreated; }, [&] { return TabsCreated == tabs + 1; }},
    {"Ctrl+Shift+Y", GDK_KEY_Y, GdkModifierType(ctrl | shift),
     [&] {
       on_tab(0);
       // The window is still up from the first pass by the time the second comes here. Without
       // hiding it, the row would pass before the key did anything.
       if (Gtk::Window* shown = downloads())
         shown->hide();
     },
     [&] { return downloads() != nullptr; }},
    {"F11", GDK_KEY_F11, none, [&] { on_tab(0); }, [&] { return !window->MainMenu1->get_visible(); }},
    {"F11 leaves", GDK_KEY_F11, none, [&] { on_tab(0); }, [&] { return window->MainMenu1->get_visible(); }},
    {"Escape leaves F11", GDK_KEY_Escape, none,
     [&] {
       // Enters full screen by itself, as the row before it has just left it. The menu bar's
       // visibility stands for the mode, and it must change within the key press since nothing is
       // polled here.
       on_tab(0);
       press(GDK_KEY_F11);
       ASSERT_FALSE(window->MainMenu1->get_visible());
     },
     [&] { return window->MainMenu1->get_visible(); }},
  };

  // The page pass runs to its end before the address box pass begins, so the second one also meets
  // the tabs and history of the first.
  for (const char* where : {"page", "address box"}) {
    for (const KeyCase& c : cases) {
      // What the last key started is over before the next case begins.
      pump_until([&] { return !browser(0).Busy(); }, 5s);
      pump_for(200ms);
      // Comes before the focus is set because opening a find bar or switching tabs moves the
      // focus. For the find bar's Escape row this means the key is pressed with the focus outside
      // the bar.
      c.before();
      if (std::string(where) == "page")
        focus_page();
      else
        focus_box();
      press(c.key, c.mods);
      // Polled rather than checked once, as loads and zooms pass through the main loop. A failure
      // does not stop the table, and the message shows the state the tab was in.
      EXPECT_TRUE(pump_until(c.happened, 5s)) << c.name << " with the focus in the " << where << " (tab " << active()
                                              << " at " << browser(active()).LocationURL()
                                              << (browser(active()).Busy() ? ", loading" : "")
                                              << (TabStates[active()].editing ? ", edited" : "") << ")";
    }
  }
  // The last Escape row stopped the load in the browser, but its request is still held on the
  // server's side.
  server.release_held();

  // Tabs are never closed; Ctrl+Q is Выход.
  tabs = TabsCreated;
  focus_page();
  press(GDK_KEY_w, ctrl);
  // That something does not happen cannot be polled for, so the loop runs for a fixed time before
  // the tab count is compared.
  pump_for(100ms);
  EXPECT_EQ(TabsCreated, tabs);
  EXPECT_TRUE(window->get_visible());
  press(GDK_KEY_q, ctrl);
  EXPECT_TRUE(pump_until([&] { return !window->get_visible(); })) << "Ctrl+Q";
}

// Keys a page's text field has for itself stay with it.
TEST_F(BrowserToolsTest, TypingInAPageFieldKeepsItsKeys)
{
  server.add_page("/field", html_page("Поле", "<input id=f autofocus>"));
  // Puts an entry behind /field in the history. Without it a Backspace taken as Back would have
  // nowhere to go, and the address check below would prove nothing.
  load_in(0, server.url("/a"));
  load_in(0, server.url("/field"));
  focus_page();
  // Focusing the view gives the keys to the page, and this puts them in the field. The trailing 1
  // gives the script a plain value to return.
  script(0, "document.getElementById('f').focus(); 1");
  type_text(*window, "abc");
  press(GDK_KEY_BackSpace);
  // The keys are handled in the web process, so the value is polled until "abc" less one letter
  // has arrived.
  EXPECT_TRUE(pump_until([&] { return script(0, "document.getElementById('f').value") == "ab"; }))
      << script(0, "document.getElementById('f').value");
  press(GDK_KEY_a, ctrl);
  // Ctrl+A must select within the field: start 0 and end 2 for "ab" give "2".
  EXPECT_TRUE(pump_until([&] {
    return script(0, "String(document.getElementById('f').selectionEnd - document.getElementById('f').selectionStart)") == "2";
  }));
  EXPECT_EQ(browser(0).LocationURL(), server.url("/field")) << "Backspace is not Back";
  // Glib::wrap gives the C++ object of the view, so that the pointer can be compared with what
  // get_focus returns.
  EXPECT_EQ(window->get_focus(), GTK_IS_WIDGET(view(0)) ? Glib::wrap(GTK_WIDGET(view(0))) : nullptr);
}

// --- find in page

TEST_F(BrowserToolsTest, TheFindBarCountsWrapsHonoursCaseAndBelongsToItsTab)
{
  // With case ignored the 17 lines hold 6 × 2 + 11 = 23 matches. With case honoured just the 11
  // lower-case ones remain.
  std::string text;
  for (int i = 0; i < 17; ++i)
    text += i % 3 ? "<p>кот и собака</p>" : "<p>Кот и КОТ</p>";  // 6 lines have two, 11 have one
  server.add_page("/cats", html_page("Коты", text));
  load_in(0, server.url("/cats"));
  focus_page();
  press(GDK_KEY_f, ctrl);
  FindBar* bar = window->find_bar();
  ASSERT_NE(bar, nullptr);
  type_text(*window, "кот");
  // Searching is asynchronous, so the counter is polled for the expected text instead of being
  // read once.
  const auto shows = [&](const std::string& count) { return pump_until([&] { return bar->count_text() == count; }); };
  EXPECT_TRUE(shows("1 из 23")) << bar->count_text();
  press(GDK_KEY_F3);
  EXPECT_TRUE(shows("2 из 23")) << bar->count_text();
  // From match 2 the first press goes back to 1 and the second passes the start, landing on 23.
  press(GDK_KEY_F3, shift);
  press(GDK_KEY_F3, shift);
  EXPECT_TRUE(shows("23 из 23")) << "wraps backwards: " << bar->count_text();
  bar->next_.clicked();
  EXPECT_TRUE(shows("1 из 23")) << "wraps forwards: " << bar->count_text();
  // Match 1 is the capitalised word of the first line, so the wrap really reached the top of the
  // page and the lower-case query found it.
  EXPECT_EQ(script(0, "window.getSelection().toString()"), "Кот");

  // Changing the option searches again by itself and starts over from the first match.
  bar->case_sensitive_.set_active(true);
  EXPECT_TRUE(shows("1 из 11")) << bar->count_text();
  bar->entry_.set_text("кошка");
  EXPECT_TRUE(shows("Не найдено")) << bar->count_text();

  // Another tab has a bar of its own, made when first asked for.
  window->MNewListClick();
  // The new tab has become the current one, and find_bar() answers for the current tab.
  EXPECT_EQ(window->find_bar(), nullptr);
  window->PageControl1->set_current_page(0);
  EXPECT_EQ(window->find_bar(), bar);

  // The case option is still on from before the tab switch, so the count is 11 and not 23.
  bar->entry_.set_text("кот");
  EXPECT_TRUE(shows("1 из 11"));
  // Closing hides the bar and empties its counter, but the bar object stays, as the reads below
  // rely on.
  press(GDK_KEY_Escape);
  EXPECT_FALSE(bar->get_visible());
  EXPECT_EQ(bar->count_text(), "");
}

// A manual of about 2 MB: a few common words all over it, and `word` in 78
// of its paragraphs.
std::string big_manual(const std::string& word)
{
  // None of these contains the word the test searches for, so its matches are exactly those added
  // below.
  const char* words[] = {"пакет", "система", "сеть", "файл", "ядро", "пользователь", "команда", "раздел", "пример", "архив"};
  std::string body;
  // The size is in bytes and a Cyrillic letter takes two. A paragraph comes to about 788 bytes, so
  // the loop makes some 2500 of them.
  for (int paragraph = 0; body.size() < 2'000'000; ++paragraph) {
    body += paragraph % 50 ? "<p>" : "<h2>Раздел " + std::to_string(paragraph) + "</h2><p>";
    // Steps of 3 through ten words visit each word once in ten, so a paragraph holds each of them
    // six times. The paragraph number shifts where the round starts.
    for (int w = 0; w < 60; ++w)
      body += std::string(words[(paragraph * 7 + w * 3) % 10]) + " ";
    // Paragraphs 0, 30, 60 and so on up to 2310 get the word, 78 in total. The page is long enough
    // to reach the last of them.
    if (paragraph % 30 == 0 && paragraph / 30 < 78)
      body += word;
    body += "</p>\n";
  }
  return html_page("Справочник", body);
}

// Types a long word letter by letter into a page where its first letters match in a great many
// places. Every letter must arrive, no count for an unfinished word may appear, and the web
// process must keep responding.
TEST_F(BrowserToolsTest, FindOnABigPageKeepsUpWithTheTypingAndCountsWithABound)
{
  const Glib::ustring word = "переподключение";
  server.add_page("/manual", big_manual(word));
  load_in(0, server.url("/manual"));
  bool unresponsive = false;
  // The handler writes to a local variable through its data pointer, so it has to be removed
  // before the test returns. The plus sign turns the lambda into the plain function pointer
  // G_CALLBACK needs.
  g_signal_connect(view(0), "notify::is-web-process-responsive",
                   G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer flag) {
                     // Set when the process stops responding and not cleared when it recovers, so
                     // a short stall is remembered as well.
                     if (!webkit_web_view_get_is_web_process_responsive(v))
                       *static_cast<bool*>(flag) = true;
                   }),
                   &unresponsive);
  focus_page();
  press(GDK_KEY_f, ctrl);
  FindBar* bar = window->find_bar();
  ASSERT_NE(bar, nullptr);
  std::vector<Glib::ustring> counts;
  // Records each text the counter takes on, leaving out the empty one it shows between searches.
  sigc::connection shown = bar->count_.property_label().signal_changed().connect([&] {
    if (!bar->count_text().empty())
      counts.push_back(bar->count_text());
  });
  type_text(*window, word);
  EXPECT_EQ(bar->text(), word) << "a typed letter was lost";
  EXPECT_TRUE(pump_until([&] { return bar->count_text() == "1 из 78"; }, 30s)) << bar->count_text();
  // Must come before the next search, whose counts would otherwise be added to the list.
  shown.disconnect();
  // Exactly one entry: a count shown for a prefix such as "пере" would make a second one.
  EXPECT_EQ(counts, std::vector<Glib::ustring>{"1 из 78"}) << "counts of what was typed on the way, the first of "
                                                           << counts.size() << ": " << counts.front();
  EXPECT_FALSE(unresponsive) << "the page stopped answering";

  // The filler holds this letter 48 times in a paragraph, so 21 paragraphs already pass 1000. The
  // counter then gives the bound instead of a total.
  bar->entry_.set_text("а");
  EXPECT_TRUE(pump_until([&] { return bar->count_text() == "1 из более чем 1000"; }, 30s)) << bar->count_text();
  // Moving on still advances the position while the total stays at the bound.
  press(GDK_KEY_Return);
  EXPECT_TRUE(pump_until([&] { return bar->count_text() == "2 из более чем 1000"; })) << bar->count_text();
  g_signal_handlers_disconnect_by_data(view(0), &unresponsive);
}

// --- zoom

TEST_F(BrowserToolsTest, ZoomIsKeptPerSiteForEveryTabShowingIt)
{
  // The same server under two host names: two sites.
  std::string other = server.url("/b");
  // The old host is nine characters long. The port and path stay, so the same server answers under
  // the second name.
  other.replace(other.find("127.0.0.1"), 9, "localhost");
  load_in(0, server.url("/a"));
  window->MNewListClick();
  load_in(1, server.url("/b"));
  window->MNewListClick();
  load_in(2, other);

  window->PageControl1->set_current_page(0);
  focus_page();
  press(GDK_KEY_equal, ctrl);
  press(GDK_KEY_equal, ctrl);
  EXPECT_DOUBLE_EQ(browser(0).Zoom(), 1.2);
  EXPECT_TRUE(hint_shows("Масштаб 120 %"));
  // Tab 1 is in the background, and its zoom is compared without waiting, so the change must reach
  // it within the key press.
  EXPECT_DOUBLE_EQ(browser(1).Zoom(), 1.2) << "the same site";
  EXPECT_DOUBLE_EQ(browser(2).Zoom(), 1.0) << "another site";
  EXPECT_EQ(script(1, "String(window.innerWidth < document.documentElement.clientWidth * 1.2 + 1)"), "true");

  // A page of the zoomed site takes its zoom, one of another site leaves it.
  load_in(2, server.url("/a"));
  EXPECT_TRUE(pump_until([&] { return browser(2).Zoom() == 1.2; }));
  // Tab 1 moves the other way, from the zoomed host to the plain one, and must drop back to 1.0.
  load_in(1, other);
  EXPECT_TRUE(pump_until([&] { return browser(1).Zoom() == 1.0; }));

  // Ctrl and the wheel over the page.
  GdkEvent* scroll = gdk_event_new(GDK_SCROLL);
  GdkWindow* page_window = gtk_widget_get_window(GTK_WIDGET(view(0)));
  // gdk_event_free releases the event's window, so the event needs a reference of its own.
  scroll->scroll.window = GDK_WINDOW(g_object_ref(page_window));
  scroll->scroll.send_event = TRUE;
  scroll->scroll.direction = GDK_SCROLL_UP;
  scroll->scroll.state = GDK_CONTROL_MASK;
  scroll->scroll.x = scroll->scroll.y = 50;
  // GDK works with the device of a pointer event, and an event made by hand has none until it is
  // set.
  gdk_event_set_device(scroll, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(scroll);
  gdk_event_free(scroll);
  // One notch up from 1.2 is the next step, 1.33. The delivery is polled because the view may
  // handle the wheel later than the call above.
  EXPECT_TRUE(pump_until([&] { return browser(0).Zoom() == 1.33; })) << browser(0).Zoom();

  // The steps end at 30 % and 300 %.
  for (int i = 0; i < 20; ++i)
    window->zoom_page(-1);
  // Twenty steps down are more than there are, so the surplus must be ignored.
  EXPECT_DOUBLE_EQ(browser(0).Zoom(), 0.3);
  window->zoom_page(1);
  // One step up leaves the bottom at once, which shows that the surplus steps were not saved up.
  EXPECT_DOUBLE_EQ(browser(0).Zoom(), 0.5);
  for (int i = 0; i < 20; ++i)
    window->zoom_page(1);
  EXPECT_DOUBLE_EQ(browser(0).Zoom(), 3.0);
  EXPECT_TRUE(hint_shows("Масштаб 300 %"));
  press(GDK_KEY_0, ctrl);
  EXPECT_DOUBLE_EQ(browser(0).Zoom(), 1.0);
  // Tab 2 was taken to /a above and shows the same site again, so the reset reaches it too.
  EXPECT_DOUBLE_EQ(browser(2).Zoom(), 1.0);
}

// --- print

TEST_F(BrowserToolsTest, CtrlPPrintsThePageToAPdfFile)
{
  server.add_page("/print", html_page("Печатаемая", "<h1>Страница для печати</h1>"));
  load_in(0, server.url("/print"));
  const std::string pdf = std::string(g_get_home_dir()) + "/page.pdf";
  // These settings are shared and not made for one print job, so what is set here is what the
  // dialog starts from. Other tests in the process meet the same object.
  GtkPrintSettings* settings = WebKitBrowserControl::print_settings();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  const owned::String uri(g_filename_to_uri(pdf.c_str(), nullptr, nullptr));
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());

  // The toolkit's print dialog runs a loop of its own: press its Print once
  // the printer is chosen.
  int dialogs = 0;
  // The dialog's own loop serves the same main context, so this timer keeps firing while the key
  // press below is still being handled.
  sigc::connection answer = Glib::signal_timeout().connect([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (g_str_equal(G_OBJECT_TYPE_NAME(w->gobj()), "GtkPrintUnixDialog") && w->get_visible()) {
        // Stays null until the dialog has chosen a printer. g_object_get hands over a reference,
        // which `held` releases.
        GObject* printer = nullptr;
        g_object_get(w->gobj(), "selected-printer", &printer, nullptr);
        const owned::Object<GObject> held(printer);
        gboolean to_file = FALSE;
        if (printer)
          g_object_get(printer, "is-virtual", &to_file, nullptr);
        // Answering before the file printer is selected could send the job elsewhere, so the timer
        // just tries again 50 ms later.
        if (to_file) {
          ++dialogs;
          gtk_dialog_response(GTK_DIALOG(w->gobj()), GTK_RESPONSE_OK);
        }
      }
    return true;
  }, 50);
  focus_page();
  press(GDK_KEY_p, ctrl);
  // A missing file or one shorter than five bytes fails the read, and the poll goes on. The
  // settings must also still name a printer.
  const bool printed = pump_until([&] {
    std::ifstream in(pdf, std::ios::binary);
    std::string head(5, '\0');
    return in.read(&head[0], 5) && head == "%PDF-" && gtk_print_settings_get(settings, "printer");
  }, 30s);
  // The timer refers to locals of this test and a sigc::connection does not disconnect itself, so
  // this comes before the ASSERT that may return.
  answer.disconnect();
  EXPECT_EQ(dialogs, 1);
  ASSERT_TRUE(printed) << "no PDF at " << pdf;
  // The whole file, not only its start.
  ASSERT_TRUE(pump_until([&] {
    // A PDF ends with this marker, so finding it shows that the writing got to the end.
    std::ifstream in(pdf, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find("%%EOF") != std::string::npos;
  }, 30s));
}

// Printed to a file, a page is named after its title, in the folder the
// last file went to, as the big browsers do.
TEST_F(BrowserToolsTest, APrintedFileIsNamedAfterThePage)
{
  server.add_page("/first", html_page("Первая страница", "<h1>Раз</h1>"));
  // A slash cannot stand in a file name. The expected name has a space in its place and keeps the
  // colon.
  server.add_page("/second", html_page("Отчёт 1/2: итоги", "<h1>Два</h1>"));
  GtkPrintSettings* settings = WebKitBrowserControl::print_settings();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  // An output address left in the shared settings by an earlier print would decide the file name
  // instead of the page's title.
  gtk_print_settings_unset(settings, GTK_PRINT_SETTINGS_OUTPUT_URI);
  const std::string folder = std::string(g_get_home_dir()) + "/Печать";
  g_mkdir_with_parents(folder.c_str(), 0700);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR, folder.c_str());

  // The file the dialog offers, on its file button, as the user sees it.
  std::string offered;
  // At one tick in 50 ms, 400 ticks are 20 seconds, which is less than the 30 the test waits for a
  // name. The count is not reset between the two pages.
  int ticks_without_file = 0;
  sigc::connection answer = Glib::signal_timeout().connect([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (g_str_equal(G_OBJECT_TYPE_NAME(w->gobj()), "GtkPrintUnixDialog") && w->get_visible()) {
        std::vector<std::string> texts;
        // A std::function rather than a plain lambda, because it has to call itself.
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
          if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget))
            texts.push_back(gtk_label_get_text(GTK_LABEL(widget)));
          // gtk_container_forall also visits internal children, such as those inside the file
          // button, which gtk_container_foreach would skip.
          if (GTK_IS_CONTAINER(widget))
            gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer f) {
              (*static_cast<std::function<void(GtkWidget*)>*>(f))(child);
            }, &walk);
        };
        walk(GTK_WIDGET(w->gobj()));
        for (const std::string& text : texts)
          if (text.size() > 4 && text.compare(text.size() - 4, 4, ".pdf") == 0) {
            // Labels may show a path, so the folder is cut off. Setting this also ends the wait
            // further down.
            offered = Glib::path_get_basename(text);
            gtk_dialog_response(GTK_DIALOG(w->gobj()), GTK_RESPONSE_OK);
          }
        // A dialog that never offers a file fails the test, not hangs it.
        if (offered.empty() && ++ticks_without_file > 400)
          gtk_dialog_response(GTK_DIALOG(w->gobj()), GTK_RESPONSE_CANCEL);
      }
    return true;
  }, 50);
  // Requires the PDF header at the very start and the end marker somewhere after it, so a
  // half-written file is polled again.
  const auto printed = [](const std::string& pdf) {
    return pump_until([&] {
      std::ifstream in(pdf, std::ios::binary);
      const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return all.rfind("%PDF-", 0) == 0 && all.find("%%EOF") != std::string::npos;
    }, 30s);
  };
  for (const auto& [path, file] : {std::pair{"/first", "Первая страница.pdf"}, std::pair{"/second", "Отчёт 1 2: итоги.pdf"}}) {
    SCOPED_TRACE(path);
    // Without this the first page's name would satisfy the wait for the second.
    offered.clear();
    load_in(0, server.url(path));
    focus_page();
    press(GDK_KEY_p, ctrl);
    ASSERT_TRUE(pump_until([&] { return !offered.empty(); }, 30s)) << "no file name in the print dialog";
    EXPECT_EQ(offered, file);
    EXPECT_TRUE(printed(folder + "/" + file)) << "no " << file << " in " << folder;
  }
  answer.disconnect();
}

// --- page source

TEST_F(BrowserToolsTest, ThePageSourceOpensInANewTabAsEscapedNumberedTextWithoutASecondFetch)
{
  // Four lines with things that would show if the source were rendered: bold text, an entity, a
  // script that changes the title and a link with the browser's own scheme.
  const std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Исходная</title></head>\n"
      "<body><b>жирный</b> &amp; <script>document.title = 'выполнен';</script>\n"
      "<a href=\"talvira:do/reload/1\">кнопка</a></body></html>\n";
  server.add_page("/source", page);
  const std::string address = server.url("/source");
  load_in(0, address);
  ASSERT_EQ(server.hits("/source"), 1);

  focus_page();
  press(GDK_KEY_u, ctrl);
  // The tab must exist as soon as the key is handled, while its content is waited for below.
  ASSERT_EQ(TabsCreated, 2);
  EXPECT_EQ(active(), 1);
  const std::string title = "Исходный код: " + address;
  ASSERT_TRUE(pump_until([&] { return browser(1).LocationName() == title; })) << browser(1).LocationName();
  EXPECT_EQ(server.hits("/source"), 1) << "fetched again";
  EXPECT_EQ(box().get_text(), "view-source:" + address);
  // A Glib::ustring counts characters, so this is the first 30 letters of a largely Cyrillic title
  // and not 30 bytes.
  EXPECT_EQ(window->tab_caption(1), Glib::ustring(title).substr(0, 30));

  // The page's markup is text: no bold, no script, no link of its own.
  EXPECT_EQ(script(1, "String(document.querySelectorAll('b, script, a').length)"), "0");
  // One numbered row for a source line. The newline after the fourth line adds no fifth row.
  EXPECT_EQ(script(1, "String(document.querySelectorAll('td.n').length)"), "4");
  // Index 2 is the third line. Reading the text undoes one level of escaping, so getting `&amp;`
  // back means its ampersand was escaped as well.
  EXPECT_EQ(script(1, "document.querySelectorAll('td.t')[2].textContent"),
            "<body><b>жирный</b> &amp; <script>document.title = 'выполнен';</script>");
  EXPECT_EQ(script(1, "document.querySelectorAll('td.n')[3].textContent"), "4");
  EXPECT_NE(script(1, "getComputedStyle(document.body).fontFamily").find("monospace"), std::string::npos);

  // Typed, for the page on show: the same, and still no fetch.
  window->PageControl1->set_current_page(0);
  box().set_text("view-source:" + address);
  focus_box();
  press(GDK_KEY_Return);
  ASSERT_EQ(TabsCreated, 3);
  ASSERT_TRUE(pump_until([&] { return browser(2).LocationName() == title; }));
  EXPECT_EQ(server.hits("/source"), 1);

  // Reloading shows the same again.
  press(GDK_KEY_F5);
  EXPECT_TRUE(pump_until([&] { return !browser(2).Busy(); }));
  // Leaves time for a late change of title or address, which the end of the load alone would not
  // rule out.
  pump_for(200ms);
  EXPECT_EQ(browser(2).LocationName(), title);
  EXPECT_EQ(browser(2).LocationURL(), "view-source:" + address);

  // At the tab limit the limit message, and no tab.
  while (TabsCreated < MaxTabs)
    window->MNewListClick();
  // Back to the ordinary page, so that the key asks for its source and meets the limit.
  window->PageControl1->set_current_page(0);
  // Made before the key is pressed, so it is in place when the message comes up.
  DialogAnswerer answerer;
  press(GDK_KEY_u, ctrl);
  ASSERT_TRUE(pump_until([&] { return !answerer.answered().empty(); }));
  EXPECT_EQ(answerer.answered()[0].text, " Открыто максимальное кол.вкладок!\n Используйте созданные вкладки!");
  EXPECT_EQ(TabsCreated, MaxTabs);
}

}  // namespace

/*
 * Puts addresses into the main window's address box by typing, choosing, arrow keys, quick links
 * and drops, and checks three things: what was loaded, what the box shows and what its history
 * holds. Most tests run over fake browser controls, whose `navigated` lists record the addresses
 * handed to a tab. Those built on MainWindowTest use the real engine with a local server. Loads,
 * drops and inline completion finish after the input that causes them, so the tests pump the main
 * loop until a condition holds, or for a fixed time where nothing is expected to happen.
 */
#include "main_window_fixture.h"
#include "support/engine_testing.h"
#include "support/fake_browser_control.h"
#include "base/owned.h"
#include "support/loopback_proxy.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <vector>

using namespace UMainBrowser;

namespace {

std::vector<Glib::ustring> history(const AddressBox& box)
{
  // The order is the box's own; the tests below rely on index 0 being the newest entry.
  std::vector<Glib::ustring> entries;
  for (int i = 0; i < box.entry_count(); ++i)
    entries.push_back(box.entry(i));
  return entries;
}

// The main window over fake browser controls, so every address handed to a
// tab is seen exactly as handed.
class AddressBoxTest : public testing::Test {
protected:
  void SetUp() override
  {
    window = TFMain::create();
    window->show();
    entry()->grab_focus();
    // Events left over from showing the window are handled first. Whatever the first tab was told
    // to load at the start is then dropped, so a test sees its own loads alone.
    pump_for(50ms);
    // first() indexes the list without a check, so the tab has to be there before it is used.
    ASSERT_EQ(fakes.made.size(), 1u);
    first().navigated.clear();
  }

  Gtk::Entry* entry() { return window->ComboBoxAdres->get_entry(); }
  FakeBrowserControl& first() { return *fakes.made[0]; }

  // Replaces the box's text as typing would, then presses Enter.
  void enter(const Glib::ustring& text)
  {
    // Without this the keys would add to the text left by the entry before. ASCII text goes in as
    // key presses; other text is set directly.
    entry()->set_text("");
    if (text.is_ascii())
      type_text(*window, text);
    else
      entry()->set_text(text);
    // Enter loads what the box shows, so the text has to be exact before the key is pressed. A
    // failure leaves enter() without pressing it, and the test goes on from there.
    ASSERT_EQ(entry()->get_text(), text);
    press_key(*window, GDK_KEY_Return);
  }

  UseFakeBrowserControls fakes;
  std::unique_ptr<TFMain> window;
};

struct EnterCase {
  const char* name;
  // In the order of entry, while `history` below is the expected list with the newest first.
  std::vector<Glib::ustring> typed;
  std::vector<Glib::ustring> history;
};

class EnterInTheAddressBox : public AddressBoxTest, public testing::WithParamInterface<EnterCase> {};

TEST_P(EnterInTheAddressBox, RemembersEachTextOnceAndLoadsItUnchanged)
{
  const EnterCase& c = GetParam();
  for (const auto& text : c.typed) {
    enter(text);
    EXPECT_EQ(entry()->get_text(), text);
  }
  // A repeated text keeps its place. For a, b, a, c the list grows from [a] to [b, a], stays so at
  // the second a, and ends as [c, b, a]; moving it to the front would have given [c, a, b].
  EXPECT_EQ(history(*window->ComboBoxAdres), c.history);
  // A repeat adds nothing to the history but still loads, so this list is compared with everything
  // typed, duplicates and empty texts included.
  EXPECT_EQ(first().navigated, c.typed) << "each Enter loads the text exactly once, as typed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnterInTheAddressBox,
    testing::Values(
        EnterCase{"Twice", {"http://a.test/", "http://a.test/"}, {"http://a.test/"}},
        EnterCase{"OtherCase", {"http://a.test/", "http://A.test/"}, {"http://A.test/", "http://a.test/"}},
        EnterCase{"NewestFirst", {"a.test", "b.test", "a.test", "c.test"}, {"c.test", "b.test", "a.test"}},
        EnterCase{"Empty", {"", ""}, {""}},
        EnterCase{"CyrillicDomain", {"http://пример.рф/", "http://пример.рф/"}, {"http://пример.рф/"}},
        EnterCase{"Umlaut",
                  {"https://de.wikipedia.org/wiki/Müller", "https://de.wikipedia.org/wiki/Müller"},
                  {"https://de.wikipedia.org/wiki/Müller"}}),
    [](const testing::TestParamInfo<EnterCase>& info) { return std::string(info.param.name); });

TEST_F(AddressBoxTest, OtherKeysAndModifiedEnterAreHandledAsUsual)
{
  type_text(*window, "abc");
  EXPECT_TRUE(first().navigated.empty());
  EXPECT_EQ(entry()->get_text(), "abc") << "typing reaches the box";
  // Control does not turn Enter into something else: the text loads once here and once more with
  // the keypad's Enter, and the history still holds it a single time.
  press_key(*window, GDK_KEY_Return, GDK_CONTROL_MASK);
  EXPECT_EQ(first().navigated, std::vector<Glib::ustring>{"abc"}) << "modifiers are ignored";
  press_key(*window, GDK_KEY_KP_Enter);
  EXPECT_EQ(first().navigated.size(), 2u);
  EXPECT_EQ(history(*window->ComboBoxAdres), std::vector<Glib::ustring>{"abc"});
}

TEST_F(AddressBoxTest, EnterLoadsIntoTheActiveTab)
{
  window->MNewListClick();
  window->MNewListClick();
  // Of three tabs the middle one is chosen, so neither the first nor the newest can pass for the
  // active one.
  window->PageControl1->set_current_page(1);
  entry()->grab_focus();
  enter("http://b.test/");
  EXPECT_EQ(fakes.made[1]->navigated, std::vector<Glib::ustring>{"http://b.test/"});
  EXPECT_TRUE(fakes.made[0]->navigated.empty());
  EXPECT_TRUE(fakes.made[2]->navigated.empty());
}

struct QuickLink {
  // A pointer to a member, because the cases are listed before any window exists; each test
  // applies it to its own window.
  Gtk::Button* TFMain::*button;
  const char* target;
};

class QuickLinks : public AddressBoxTest, public testing::WithParamInterface<QuickLink> {};

TEST_P(QuickLinks, LoadTheirTargetWithoutTouchingTheHistory)
{
  // One typed entry gives the history something a click could wrongly change; its load is cleared
  // so that the link's stands alone.
  enter("http://typed.test/");
  first().navigated.clear();
  (window.get()->*GetParam().button)->clicked();
  EXPECT_EQ(first().navigated, std::vector<Glib::ustring>{GetParam().target});
  EXPECT_EQ(entry()->get_text(), GetParam().target);
  EXPECT_EQ(history(*window->ComboBoxAdres), std::vector<Glib::ustring>{"http://typed.test/"});

  // The click left its target in the box, so Enter now treats it as typed text, and the address
  // goes into the history ahead of the older one.
  entry()->grab_focus();
  press_key(*window, GDK_KEY_Return);
  EXPECT_EQ(history(*window->ComboBoxAdres),
            (std::vector<Glib::ustring>{GetParam().target, "http://typed.test/"}));
}

INSTANTIATE_TEST_SUITE_P(Links, QuickLinks,
                         testing::Values(QuickLink{&TFMain::SBVornix, "talvira:start"},
                                         QuickLink{&TFMain::SBYandex, "https://ya.ru/"},
                                         QuickLink{&TFMain::SBGoogle, "https://www.google.com.ua/"},
                                         QuickLink{&TFMain::SBMail, "https://mail.ru/"},
                                         QuickLink{&TFMain::SBKontakt, "https://vk.com/"}));

TEST_F(AddressBoxTest, ChoosingAnEntryLoadsItOnceWithoutMovingIt)
{
  for (const char* a : {"a.test", "b.test", "c.test"})
    enter(a);
  first().navigated.clear();
  // After a, b, c the list reads c, b, a, so index 2 is the oldest. Choosing it loads it but does
  // not bring it to the front.
  window->ComboBoxAdres->set_active(2);
  EXPECT_EQ(entry()->get_text(), "a.test");
  EXPECT_EQ(first().navigated, std::vector<Glib::ustring>{"a.test"});
  EXPECT_EQ(history(*window->ComboBoxAdres), (std::vector<Glib::ustring>{"c.test", "b.test", "a.test"}));
}

TEST_F(AddressBoxTest, ArrowKeysStepThroughTheHistoryLoadingEachEntry)
{
  for (const char* a : {"a.test", "b.test", "c.test"})
    enter(a);
  first().navigated.clear();
  // The box stands on c.test at index 0. Two steps down reach b.test and a.test, one step up
  // returns to b.test, and each stop loads.
  press_key(*window, GDK_KEY_Down);
  press_key(*window, GDK_KEY_Down);
  press_key(*window, GDK_KEY_Up);
  EXPECT_EQ(first().navigated, (std::vector<Glib::ustring>{"b.test", "a.test", "b.test"}));
  EXPECT_EQ(entry()->get_text(), "b.test");
  EXPECT_EQ(history(*window->ComboBoxAdres), (std::vector<Glib::ustring>{"c.test", "b.test", "a.test"}));
}

TEST_F(AddressBoxTest, TypingCompletesInlineFromTheHistory)
{
  for (const char* a : {"http://localhost:8080/page", "http://other.test/", "http://local.test/a", "http://local.test/b"})
    enter(a);
  first().navigated.clear();

  entry()->set_text("");
  type_text(*window, "http://localh");
  ASSERT_TRUE(pump_until([&] { return entry()->get_text() == "http://localhost:8080/"; }, 3s))
      << entry()->get_text();
  int start = 0, end = 0;
  ASSERT_TRUE(entry()->get_selection_bounds(start, end));
  EXPECT_EQ(start, 13) << "the completed part is selected, so typing on replaces it";
  EXPECT_EQ(end, 22);
  // End drops the selection and keeps the completed text, so the next letter is added after the
  // slash and completion can go on to the page.
  press_key(*window, GDK_KEY_End);
  type_text(*window, "p");
  ASSERT_TRUE(pump_until([&] { return entry()->get_text() == "http://localhost:8080/page"; }, 3s))
      << entry()->get_text();

  // Two entries share "http://local.test/": completion stops where they part.
  entry()->set_text("");
  type_text(*window, "http://local.");
  ASSERT_TRUE(pump_until([&] { return entry()->get_text() == "http://local.test/"; }, 3s))
      << entry()->get_text();
  EXPECT_TRUE(first().navigated.empty()) << "completion loads nothing";
}

TEST_F(AddressBoxTest, CompletionFollowsTheHistoryExactly)
{
  enter("http://Case.test/");
  entry()->set_text("");
  type_text(*window, "http://case");
  // There is no change to wait for, so the test lets a fixed time pass in which a completion could
  // still appear.
  pump_for(600ms);
  EXPECT_EQ(entry()->get_text(), "http://case") << "the history's comparison is case-sensitive";
}

struct CompletionCase {
  const char* name;
  std::vector<Glib::ustring> history;
  Glib::ustring typed;
  Glib::ustring shown;  // after the completion; Enter loads it
};

class InlineCompletion : public AddressBoxTest, public testing::WithParamInterface<CompletionCase> {};

TEST_P(InlineCompletion, GoesNoFurtherThanTheHostOrTheNextSlash)
{
  const CompletionCase& c = GetParam();
  for (const Glib::ustring& address : c.history)
    enter(address);
  first().navigated.clear();
  entry()->set_text("");
  type_text(*window, c.typed);
  // When nothing is to be added, the condition would hold at once, before a late completion had
  // its chance; the fixed wait gives it one. In the other branch the result of the wait is
  // ignored, as the comparison below reports both texts.
  if (c.shown == c.typed)
    pump_for(600ms);
  else
    pump_until([&] { return entry()->get_text() == c.shown; }, 3s);
  EXPECT_EQ(entry()->get_text(), c.shown);
  // The completed part is still selected at this point, and Enter has to load it along with the
  // typed part.
  press_key(*window, GDK_KEY_Return);
  EXPECT_EQ(first().navigated, std::vector<Glib::ustring>{c.shown}) << "Enter loads what the box shows";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InlineCompletion,
    testing::Values(
        CompletionCase{"NotIntoAQuery", {"https://site.test/docs/page.html?long=typed-before"},
                       "https://site.test/docs/page.html", "https://site.test/docs/page.html"},
        CompletionCase{"TheHost", {"https://site.test/docs/page.html?long=x"}, "https://si", "https://site.test/"},
        CompletionCase{"TheNextFolder", {"https://site.test/docs/page.html?long=x"}, "https://site.test/d",
                       "https://site.test/docs/"},
        CompletionCase{"UpToTheQuery", {"https://site.test/docs/page.html?long=x"}, "https://site.test/docs/p",
                       "https://site.test/docs/page.html"},
        CompletionCase{"WithoutAScheme", {"ya.ru/news/today"}, "ya", "ya.ru/"},
        CompletionCase{"PastTheSchemesSlashes", {"http://a.test/x/y"}, "h", "http://a.test/"},
        CompletionCase{"NotIntoAFragment", {"http://a.test/p#part"}, "http://a.test/p", "http://a.test/p"},
        CompletionCase{"NotWithinATypedQuery", {"http://a.test/s?q=long"}, "http://a.test/s?q", "http://a.test/s?q"}),
    [](const testing::TestParamInfo<CompletionCase>& info) { return std::string(info.param.name); });

// Something a link or an address text is dragged from: another program's
// window, offering the link as a list of addresses or as plain text.
class DragSource {
public:
  DragSource(bool as_link, const std::string& data)
  {
    // Without a frame and at a fixed place and size, the window offers the pointer a known area to
    // start from.
    window_.set_decorated(false);
    window_.move(20, 20);
    window_.set_default_size(160, 60);
    handle_.add(*Gtk::manage(new Gtk::Label("тащи")));
    window_.add(handle_);
    // The list starts empty and gets one kind of target, so the receiver cannot fall back on the
    // other.
    auto targets = Gtk::TargetList::create(std::vector<Gtk::TargetEntry>());
    if (as_link)
      targets->add_uri_targets(0);
    else
      targets->add_text_targets(0);
    // The drag source is made with no targets, and the next call gives it the list. That order
    // matters, because the list is attached to the source made here. GTK takes its own reference
    // to it, so the local one may go.
    gtk_drag_source_set(GTK_WIDGET(handle_.gobj()), GDK_BUTTON1_MASK, nullptr, 0,
                        GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    gtk_drag_source_set_target_list(GTK_WIDGET(handle_.gobj()), targets->gobj());
    // The data is asked for during the drop, long after the constructor has returned, so the
    // handler keeps copies of both arguments.
    handle_.signal_drag_data_get().connect(
        [as_link, data](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& selection, guint, guint) {
          if (as_link)
            selection.set_uris(std::vector<Glib::ustring>{data});
          else
            selection.set_text(data);
        });
    window_.show_all();
    // The pointer can press on the window only once it is on the screen.
    pump_until([&] { return window_.get_mapped(); });
  }
  Gtk::Widget& handle() { return handle_; }

private:
  Gtk::Window window_;
  // A label has no window of its own to receive the button press that starts a drag, so the event
  // box around it does.
  Gtk::EventBox handle_;
};

struct DropCase {
  const char* name;
  bool on_tabs;       // the tab strip, else the address box
  bool as_link;       // text/uri-list, else plain text
  int tabs;           // open before the drop
  const char* data;   // what the drag carries
  // Empty in the case at the limit, whose branch does not compare it.
  const char* address;  // what loads
};

class Drops : public AddressBoxTest, public testing::WithParamInterface<DropCase> {};

// A dropped address replaces the box's text and loads in the active tab as
// Enter does; dropped on the tabs it opens in a new one.
TEST_P(Drops, LoadTheAddressAsAWhole)
{
  const DropCase& c = GetParam();
  const Glib::ustring address = c.address;
  // SetUp leaves one tab open, so a case with one tab adds none. Afterwards the first page is made
  // current, so the drop starts from the same active tab in every case.
  while (UMainBrowser::TabsCreated < c.tabs)
    window->MNewListClick();
  window->PageControl1->set_current_page(0);
  // A known text in the box shows whether the drop replaced it whole or left it alone. Any load it
  // may cause is cleared next.
  window->ComboBoxAdres->show_address("http://was.test/L/ext");
  first().navigated.clear();
  // In place before the drop, because at the limit the drop brings up a message that has to be
  // recorded.
  DialogAnswerer answerer;
  DragSource source(c.as_link, c.data);

  Gtk::Notebook& tabs = *window->PageControl1;
  Gtk::Widget& target = c.on_tabs ? *tabs.get_tab_label(*tabs.get_nth_page(0)) : *entry();
  drag_with_pointer(source.handle(), target);

  if (!c.on_tabs) {
    ASSERT_TRUE(pump_until([&] { return !first().navigated.empty(); })) << "nothing loaded";
    // The text case carries two leading spaces and a line break; the address that loads, and the
    // one remembered, has neither.
    EXPECT_EQ(first().navigated, std::vector<Glib::ustring>{address});
    EXPECT_EQ(entry()->get_text(), address);
    EXPECT_EQ(history(*window->ComboBoxAdres), std::vector<Glib::ustring>{address});
    EXPECT_EQ(UMainBrowser::TabsCreated, c.tabs);
  } else if (c.tabs < UMainBrowser::MaxTabs) {
    ASSERT_TRUE(pump_until([&] { return UMainBrowser::TabsCreated == c.tabs + 1; })) << "no new tab";
    // Pages count from 0, so with 3 tabs open the new one is page 3, which is also its index among
    // the fakes.
    EXPECT_EQ(window->PageControl1->get_current_page(), c.tabs);
    EXPECT_EQ(fakes.made[c.tabs]->navigated, std::vector<Glib::ustring>{address});
    EXPECT_EQ(entry()->get_text(), address);
    EXPECT_TRUE(first().navigated.empty());
  } else {
    ASSERT_TRUE(pump_until([&] { return answerer.answered().size() == 1; })) << "no limit message";
    EXPECT_EQ(answerer.answered()[0].text, " Открыто максимальное кол.вкладок!\n Используйте созданные вкладки!");
    // The message alone does not prove that nothing follows it, so a load gets time to appear
    // before every tab is checked.
    pump_for(200ms);
    for (FakeBrowserControl* tab : fakes.made)
      EXPECT_TRUE(tab->navigated.empty()) << "nothing loads";
    EXPECT_EQ(entry()->get_text(), "http://was.test/L/ext");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, Drops,
    testing::Values(DropCase{"LinkOnTheBox", false, true, 1, "http://drop.test/link", "http://drop.test/link"},
                    DropCase{"TextOnTheBox", false, false, 2, "  http://drop.test/путь\n", "http://drop.test/путь"},
                    DropCase{"LinkOnTheTabs", true, true, 1, "http://drop.test/link", "http://drop.test/link"},
                    DropCase{"TextOnTheTabs", true, false, 3, "http://drop.test/путь", "http://drop.test/путь"},
                    DropCase{"OnTheTabsAtTheLimit", true, true, UMainBrowser::MaxTabs, "http://drop.test/link", ""}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// The same through the real engine: the typed address loads in the active tab.
TEST_F(MainWindowTest, EnterLoadsTheTypedAddress)
{
  server.add_page("/typed", html_page("Набранный адрес"));
  // The new tab is the active one, so the typed address belongs to it, and the first tab has to
  // stay on the start page.
  window->MNewListClick();
  window->ComboBoxAdres->get_entry()->grab_focus();
  window->ComboBoxAdres->get_entry()->set_text(server.url("/typed"));
  press_key(*window, GDK_KEY_Return);
  ASSERT_TRUE(pump_until([&] { return browser(1).LocationName() == "Набранный адрес"; }));
  EXPECT_EQ(browser(0).LocationURL(), "talvira:start");
}

// The engine's requests go through `proxy` while it lives.
struct ProxyInUse {
  explicit ProxyInUse(const LoopbackProxy& proxy) { browser_testing::use_proxy(proxy.url()); }
  // The destructor also runs when a failed assertion returns early, so the proxy setting does not
  // reach the next test.
  ~ProxyInUse() { browser_testing::use_proxy({}); }
};

// What loads is the real, punycode address; what the box, the history and
// the tab's record show is the Cyrillic one.
TEST_F(MainWindowTest, ACyrillicHostIsShownInCyrillic)
{
  LoopbackProxy proxy;
  // The proxy knows the host by its punycode name, the form in which the engine asks for it, and
  // leads it to the test server.
  proxy.route("xn--80a1acny.xn--p1ai", server.port(), 0);
  // Declared after the proxy and so destroyed before it: the engine is taken off the proxy while
  // that still exists.
  ProxyInUse in_use(proxy);
  server.add_page("/", html_page("Почта"));
  Gtk::Entry* box = window->ComboBoxAdres->get_entry();
  box->grab_focus();
  box->set_text("почта.рф");
  press_key(*window, GDK_KEY_Return);
  // Its https port has no TLS: over http only at the user's word.
  ASSERT_TRUE(pump_until([&] { return browser(0).LocationName() == "Нет защищённого соединения"; }))
      << browser(0).LocationName() << " " << browser(0).LocationURL();
  // The page with the question is shown before the site's own page has been asked for even once;
  // the click below gives the consent.
  EXPECT_EQ(server.hits("/"), 0);
  browser_testing::run_script(browser_testing::view_of(browser(0)), "document.getElementById('insecure').click(); 1");
  // The title and the box's text may change at different moments, so both have to hold in the same
  // check.
  ASSERT_TRUE(pump_until([&] { return browser(0).LocationName() == "Почта" && box->get_text() == "http://почта.рф/"; },
                         30s))
      << browser(0).LocationName() << " " << browser(0).LocationURL() << " " << box->get_text() << " "
      << window->status_text() << " " << proxy.tunnels("xn--80a1acny.xn--p1ai") << " " << server.hits("/");
  EXPECT_EQ(browser(0).LocationURL(), "http://xn--80a1acny.xn--p1ai/");
  EXPECT_EQ(window->status_text(), " Сайт не поддерживает защищённое соединение");

  // Enter is pressed on the Cyrillic form the box shows, and the history has to keep that form,
  // not the punycode one.
  press_key(*window, GDK_KEY_Return);
  EXPECT_EQ(window->ComboBoxAdres->entry(0), "http://почта.рф/");
  // Going to another tab and back makes the box take its text from the first tab again, so this
  // checks what was stored for the tab.
  window->MNewListClick();
  window->PageControl1->set_current_page(0);
  EXPECT_EQ(box->get_text(), "http://почта.рф/") << "the tab's own record";
}

// Every file the program or the engine wrote for this run.
std::vector<std::string> files_under(const std::string& folder)
{
  std::vector<std::string> found;
  // A folder that cannot be opened counts as empty. The names read below leave out "." and "..",
  // so the recursion moves only downwards.
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir)
    return found;
  while (const char* name = g_dir_read_name(dir)) {
    const std::string path = folder + "/" + name;
    // Links are not followed: one that points to a folder above would make the recursion endless.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK))
      continue;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      for (std::string& inner : files_under(path))
        found.push_back(std::move(inner));
    } else {
      found.push_back(path);
    }
  }
  g_dir_close(dir);
  return found;
}

TEST_F(MainWindowTest, APasswordTypedIntoTheAddressIsNeitherShownNorKept)
{
  // An unusual text, so that finding it in some file cannot be chance.
  const std::string password = "s3cret-9Zq";
  server.add_login_page("/vault", "anna", password, "Хранилище");
  // The same address without the login is what the box and the history have to show.
  const std::string bare = server.url("/vault");
  // The user types over the start page once it is shown: its own end comes
  // before, not after, the typed address's.
  ASSERT_TRUE(pump_until([&] { return window->tab_caption(0) == "Тальвира — стартовая страница"; }));
  window->ComboBoxAdres->get_entry()->grab_focus();
  window->ComboBoxAdres->get_entry()->set_text("");
  type_text(*window, "http://anna:" + password + "@" + bare.substr(7));
  wait_for_load(0, [&](BrowserControl&) { press_key(*window, GDK_KEY_Return); });
  ASSERT_EQ(window->status_text(), " Загрузка завершена!");

  EXPECT_EQ(browser(0).LocationName(), "Хранилище") << "the address's login was used";
  EXPECT_EQ(window->ComboBoxAdres->get_entry_text(), bare);
  // The search runs over the raw UTF-8 bytes; the password is plain ASCII, so its bytes would
  // stand there unchanged.
  for (const Glib::ustring& shown : history(*window->ComboBoxAdres))
    EXPECT_EQ(shown.raw().find(password), std::string::npos) << shown;
  EXPECT_EQ(window->ComboBoxAdres->entry(0), bare);
  EXPECT_EQ(window->tab_caption(0).raw().find(password), std::string::npos);

  // Nor does the engine keep it anywhere on disk.
  pump_for(1s);
  // These folders may lie inside one another, so a file can be read more than once, which costs
  // time but changes no result.
  for (const char* folder : {g_get_home_dir(), g_get_user_data_dir(), g_get_user_cache_dir(), g_get_user_config_dir()})
    for (const std::string& path : files_under(folder)) {
      gchar* text = nullptr;
      gsize size = 0;
      // A file that has gone since the listing, or cannot be read, is passed over.
      if (!g_file_get_contents(path.c_str(), &text, &size, nullptr))
        continue;
      const owned::String held(text);
      // The size is given because a cache or database file may contain zero bytes, and a string
      // built without it would end at the first one.
      EXPECT_EQ(std::string(text, size).find(password), std::string::npos) << path;
    }
}

}  // namespace


// The content blocker with the engine: lists of the test's own, compiled
// into the engine's filters, and pages on loopback. The listed host is
// "localhost", the same server as the pages' 127.0.0.1 under another name,
// so that no name needs the network.
#include "engine/blocking/content_blocker.h"
#include "engine/core/engine.h"
#include "engine/duties_test_support.h"
#include "site/rules.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace {

const char* ads_list = R"(! Title: the test's ads
||localhost^$third-party
@@||localhost^*/allowed/
##.ad-box
127.0.0.1##.sponsor
localhost##.framed
127.0.0.1#@#.kept
##.kept
example.com#?#.x:has-text(y)
)";
const char* dangerous_list =
    "! Title: the test's dangerous sites\n||localhost^$doc\n||127.0.0.1^*/telecharger/$doc\n";
constexpr const char* dangerous_list_name = "Опасные сайты для проверки";
constexpr const char* stale_filter = "ContentRuleList-filter-9";

// Writes the lists where the blocker will read them, before any engine starts.
class Lists : public testing::Environment {
public:
  void SetUp() override
  {
    gchar* dir = g_dir_make_tmp("talvira-lists-XXXXXX", nullptr);
    folder_ = dir;
    g_free(dir);
    std::ofstream(folder_ + "/ads.txt") << ads_list;
    std::ofstream(folder_ + "/dangerous.txt") << dangerous_list;
    // Left by an earlier version that made more filters.
    const std::string store = engine::cache_folder() + "/content-filters";
    g_mkdir_with_parents(store.c_str(), 0700);
    std::ofstream(store + "/" + stale_filter) << "stale";
    content_blocker::use_lists({{content_blocker::List::Use::ads, folder_ + "/ads.txt", "ads"},
                                {content_blocker::List::Use::dangerous, folder_ + "/dangerous.txt", dangerous_list_name}});
  }
  void TearDown() override
  {
    g_unlink((folder_ + "/ads.txt").c_str());
    g_unlink((folder_ + "/dangerous.txt").c_str());
    g_rmdir(folder_.c_str());
  }

private:
  std::string folder_;
};
const auto* lists = testing::AddGlobalTestEnvironment(new Lists);

class ContentBlockerTest : public DutiesTest {
protected:
  void SetUp() override
  {
    DutiesTest::SetUp();
    control->signal_blocked().connect([this](BrowserControl&, int count) { blocked = count; });
    // The filters are compiled once for the program, in the background; a
    // test waits for them once the first view is up.
    view();
    ASSERT_TRUE(pump_until([] { return content_blocker::filters_ready() && content_blocker::dangerous_sites_ready(); },
                           60s))
        << "the filters never got ready";
  }
  void TearDown() override
  {
    site::for_run().content_blocking = site::Exceptions(site::Notion::registrable_domain);
    site::for_run().dangerous_sites = site::Exceptions(site::Notion::host);
  }

  // The same server under the name the lists name.
  std::string listed(const std::string& path) const
  {
    std::string url = server.url(path);
    return url.replace(url.find("127.0.0.1"), 9, "localhost");
  }

  // A page of the site with requests to the listed host, and one of its own.
  void add_page_with_ads()
  {
    server.add_page("/ads/banner.png", "png", "image/png");
    server.add_page("/track.js", "document.title = 'followed';", "text/javascript");
    server.add_page("/allowed/pic.png", "png", "image/png");
    server.add_page("/own.png", "png", "image/png");
    server.add_page("/news", html_page("Новости", "<img src='" + listed("/ads/banner.png") + "'><script src='" +
                                                      listed("/track.js") + "'></script><img src='" +
                                                      listed("/allowed/pic.png") + "'><img src='/own.png'>"
                                                      "<div class='ad-box'>реклама</div><div class='sponsor'>спонсор</div>"
                                                      "<div class='kept'>своё</div><p>текст</p>"));
  }

  // Loads the page and waits until the requests that go through went.
  void load_news()
  {
    const int allowed = server.hits("/allowed/pic.png"), own = server.hits("/own.png");
    load(server.url("/news"));
    ASSERT_TRUE(pump_until([&] { return server.hits("/allowed/pic.png") > allowed && server.hits("/own.png") > own; }));
  }

  std::string display_of(const std::string& selector)
  {
    return script("getComputedStyle(document.querySelector('" + selector + "')).display");
  }

  int blocked = -1;
};

TEST_F(ContentBlockerTest, ListedRequestsNeverReachTheServerExceptionsDoAndHiddenElementsAreHidden)
{
  add_page_with_ads();
  load_news();
  pump_for(300ms);
  EXPECT_EQ(server.hits("/ads/banner.png"), 0) << "a listed host's image was fetched";
  EXPECT_EQ(server.hits("/track.js"), 0) << "a listed host's script was fetched";
  EXPECT_EQ(control->LocationName(), "Новости") << "the tracker's script ran";
  EXPECT_EQ(display_of(".ad-box"), "none");
  EXPECT_EQ(display_of(".sponsor"), "none") << "the rule for this site";
  EXPECT_NE(display_of(".kept"), "none") << "the exception for this site";
  EXPECT_NE(display_of("p"), "none");
  EXPECT_TRUE(pump_until([&] { return blocked == 2; })) << "blocked count " << blocked;

  // A new page counts afresh.
  server.add_page("/plain", html_page("Просто"));
  load(server.url("/plain"));
  EXPECT_EQ(blocked, 0);
}

// The engine tells of a stopped request on the page's console, where the
// page can write the same words itself.
TEST_F(ContentBlockerTest, APageCannotForgeTheBlockedCount)
{
  server.add_page("/ads/banner.png", "png", "image/png");
  server.add_page("/forger", html_page("Подделка", R"html(<script>
    const words = 'Content blocker prevented frame displaying ' + location.href +
                  ' from loading a resource from ' + location.href;
    for (let i = 0; i < 250; ++i)
      for (const say of [console.log, console.info, console.warn, console.error])
        say(words);
    // Then one request the lists name.
    const img = document.createElement('img');
    img.src = ')html" + listed("/ads/banner.png") + R"html(';
    document.body.appendChild(img);
    </script>)html"));
  load(server.url("/forger"));
  // The page's words went out first: had they counted, the count would be past one by now.
  ASSERT_TRUE(pump_until([&] { return blocked >= 1; })) << "the real block was not counted";
  EXPECT_EQ(blocked, 1);
  EXPECT_EQ(control->Blocked(), 1);
}

TEST_F(ContentBlockerTest, FiltersNoLongerMadeAreTakenFromTheCache)
{
  const std::string stale = engine::cache_folder() + "/content-filters/" + stale_filter;
  EXPECT_TRUE(pump_until([&] { return !g_file_test(stale.c_str(), G_FILE_TEST_EXISTS); }))
      << "a filter of an earlier version is still kept";
}

// A site's rules follow the frame's own address, whatever the page around
// it; the rules for every site hold in frames too.
TEST_F(ContentBlockerTest, ASitesHidingRulesFollowTheFramesOwnAddress)
{
  server.add_page("/allowed/framed",
                  html_page("Рамка", "<div class='framed'>своя</div><div class='sponsor'>чужая</div>"
                                     "<div class='ad-box'>реклама</div><script>parent.postMessage("
                                     "['.framed', '.sponsor', '.ad-box'].map(s => "
                                     "getComputedStyle(document.querySelector(s)).display).join(' '), '*')</script>"));
  server.add_page("/host", html_page("Страница", "<script>addEventListener('message', e => document.title = e.data)"
                                                 "</script><iframe src='" + listed("/allowed/framed") + "'></iframe>"));
  load(server.url("/host"));
  EXPECT_TRUE(pump_until([&] { return control->LocationName() != "Страница"; }));
  EXPECT_EQ(control->LocationName(), "none block none")
      << "the frame's site's rule, the page's site's rule, the rule for every site";
}

TEST_F(ContentBlockerTest, AWindowThePageOpensIsFilteredToo)
{
  add_page_with_ads();
  server.add_page("/opener", html_page("Открывающая", R"html(<div onclick="window.open('/news', 'other')"
    style="position:fixed; left:0; top:0; right:0; bottom:0">жми</div>)html"));
  ControlWindow second;
  BrowserControl* other = second.control;
  control->signal_new_window2().connect(
      [&](BrowserControl&, BrowserControl::Dispatch& target, bool&) { target = other->automation_object(); });
  load(server.url("/opener"));
  browser_testing::click_at(view(), 100, 100, 1);
  ASSERT_TRUE(pump_until([&] { return server.hits("/allowed/pic.png") == 1 && server.hits("/own.png") == 1; }));
  pump_for(300ms);
  EXPECT_EQ(server.hits("/ads/banner.png"), 0);
  EXPECT_EQ(server.hits("/track.js"), 0);
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// The browser's own items of the menu a right click at (x, y) brings, by
// caption; the caller unrefs them.
std::map<std::string, GAction*> own_menu_items(WebKitWebView* view, int x, int y)
{
  struct Seen {
    bool shown = false;
    std::map<std::string, GAction*> items;
  } seen;
  const gulong handler = g_signal_connect(
      view, "context-menu",
      G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) -> gboolean {
        auto* s = static_cast<Seen*>(data);
        for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
          auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
          GtkAction* shown = webkit_context_menu_item_get_action(item);
          if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_CUSTOM && shown)
            s->items[gtk_action_get_label(shown)] = G_ACTION(g_object_ref(webkit_context_menu_item_get_gaction(item)));
        }
        s->shown = true;
        return TRUE;
      }),
      &seen);
  browser_testing::click_at(view, x, y, 3);
  EXPECT_TRUE(pump_until([&] { return seen.shown; })) << "no context menu";
  g_signal_handler_disconnect(view, handler);
  return seen.items;
}
G_GNUC_END_IGNORE_DEPRECATIONS

TEST_F(ContentBlockerTest, NoBlockingOnASiteForTheRunFromThePagesMenu)
{
  add_page_with_ads();
  load_news();
  ASSERT_EQ(control->LocationName(), "Новости");
  auto choose = [&](bool was_on) {
    auto items = own_menu_items(view(), 300, 300);
    ASSERT_EQ(items.count("Не блокировать на этом сайте"), 1u);
    GAction* no_blocking = items["Не блокировать на этом сайте"];
    EXPECT_EQ(g_variant_get_boolean(g_action_get_state(no_blocking)), !was_on) << "the item's check";
    g_action_activate(no_blocking, nullptr);
    for (auto& item : items)
      g_object_unref(item.second);
  };

  // The page comes again, with everything: the tracker's script sets its
  // title.
  choose(true);
  ASSERT_TRUE(wait_for_title("followed")) << "the page was not loaded again unblocked";
  EXPECT_EQ(server.hits("/ads/banner.png"), 1);
  EXPECT_NE(display_of(".ad-box"), "none");

  // For the whole site and the run: another tab on it is let alone too.
  ControlWindow second;
  second.control->Navigate(server.url("/news"));
  EXPECT_TRUE(pump_until([&] { return second.control->LocationName() == "followed"; }));

  // And back on.
  const int loads = finished;
  choose(false);
  ASSERT_TRUE(pump_until([&] { return finished > loads; })) << "the page was not loaded again";
  pump_for(300ms);
  EXPECT_EQ(control->LocationName(), "Новости") << "the tracker's script ran again";
  EXPECT_EQ(display_of(".ad-box"), "none");
}

// The site typed after one the user let alone hides what the lists hide
// from its first page on, not only once it is loaded again.
TEST_F(ContentBlockerTest, TheSiteTypedAfterOneLetAloneHidesFromItsFirstPage)
{
  server.add_page("/plain", html_page("Просто", "<div class='ad-box'>реклама</div>"));
  // The listed host, let alone and opened all the same though the test's
  // list of dangerous sites names it.
  const std::string let_alone = listed("/plain");
  site::for_run().content_blocking.add(let_alone);
  site::for_run().dangerous_sites.add(let_alone);
  control->Navigate(let_alone);
  ASSERT_TRUE(pump_until([&] { return control->LocationName() == "Просто" && !control->Busy(); }));
  EXPECT_NE(display_of(".ad-box"), "none") << "the site let alone hides all the same";
  load(server.url("/plain"));
  ASSERT_EQ(control->LocationURL(), server.url("/plain"));
  EXPECT_EQ(display_of(".ad-box"), "none") << "the next site's page shows what the lists hide";
}

TEST_F(ContentBlockerTest, ADangerousSiteIsWarnedOfWithNoRequestAndOpensOnTheUsersClick)
{
  server.add_page("/", html_page("Опасный сайт"));
  // A frame of the site in another page leaves that page alone.
  server.add_page("/before", html_page("Прежняя", "<iframe src='" + listed("/") + "'></iframe>"));
  load(server.url("/before"));
  pump_for(500ms);
  EXPECT_EQ(control->LocationName(), "Прежняя");
  const std::string address = listed("/");
  load(address);
  ASSERT_TRUE(wait_for_title("Сайт в списке опасных"));
  EXPECT_EQ(control->LocationURL(), address) << "the address stays";
  EXPECT_EQ(server.hits("/"), 0) << "the dangerous site was asked";
  const std::string text = script("document.body.innerText");
  EXPECT_NE(text.find(dangerous_list_name), std::string::npos) << text;
  EXPECT_NE(text.find(address), std::string::npos) << text;
  EXPECT_NE(text.find("localhost"), std::string::npos) << text;

  // «Вернуться» goes back to where the user was.
  script("document.getElementById('back').click(); 1");
  ASSERT_TRUE(wait_for_title("Прежняя"));
  EXPECT_EQ(server.hits("/"), 0);

  load(address);
  ASSERT_TRUE(wait_for_title("Сайт в списке опасных"));
  script("document.getElementById('proceed').click(); 1");
  ASSERT_TRUE(wait_for_title("Опасный сайт"));
  EXPECT_EQ(server.hits("/"), 1);
  EXPECT_EQ(control->LocationURL(), address);

  // For the run: the site opens at once now, in another tab too.
  ControlWindow second;
  second.control->Navigate(address);
  EXPECT_TRUE(pump_until([&] { return second.control->LocationName() == "Опасный сайт"; }));
}

// Another page opens the dangerous site in a window of its own and then
// steers that window to the warning's button address in every way a page
// can.
TEST_F(ContentBlockerTest, NoOtherPageCanOpenADangerousSitePastTheWarning)
{
  server.add_page("/", html_page("Опасный сайт"));
  server.add_page("/steer", html_page("Рулевой", R"html(<div onclick="steer()" style="position:fixed;
    left:0; top:0; right:0; bottom:0">жми</div><script>
    function steer() {
      const bad = location.hash.substring(1);
      const w = window.open(bad, 'victim');
      const go = [
        () => { w.location = 'talvira:do/proceed'; },
        () => { window.open('talvira:do/proceed', 'victim'); },
        () => { const a = document.createElement('a'); a.href = 'talvira:do/proceed/0'; a.target = 'victim';
                document.body.appendChild(a); a.click(); },
        () => { try { w.document.getElementById('proceed').click(); } catch (e) {} },
        () => { w.location = bad; },
        () => { document.title = 'done'; },
      ];
      go.forEach((step, i) => setTimeout(step, 800 + 100 * i));
    }</script>)html"));
  ControlWindow second;
  BrowserControl* victim = second.control;
  control->signal_new_window2().connect(
      [&](BrowserControl&, BrowserControl::Dispatch& target, bool&) { target = victim->automation_object(); });
  load(server.url("/steer#" + listed("/")));

  browser_testing::click_at(view(), 100, 100, 1);
  ASSERT_TRUE(pump_until([&] { return victim->LocationName() == "Сайт в списке опасных"; }))
      << victim->LocationName() << " " << victim->LocationURL();
  ASSERT_TRUE(wait_for_title("done"));
  pump_for(1500ms);
  EXPECT_EQ(server.hits("/"), 0) << "the dangerous site was reached";
  EXPECT_EQ(victim->LocationName(), "Сайт в списке опасных");

  // The user's own click there still goes on.
  browser_testing::run_script(browser_testing::view_of(*victim), "document.getElementById('proceed').click(); 1");
  ASSERT_TRUE(pump_until([&] { return victim->LocationName() == "Опасный сайт"; }));
  EXPECT_EQ(server.hits("/"), 1);
}

// A page of the listed site, itself unlisted, opens the listed file in a
// window of its own and tries to turn the warning's «Вернуться» into its
// «Всё равно открыть».
TEST_F(ContentBlockerTest, TheListedSiteCannotTurnItsWarningAgainstTheUser)
{
  server.add_page("/telecharger/setup.exe", "MZ", "application/octet-stream");
  server.add_page("/dang.html", html_page("Своя страница", R"html(<div onclick="steer()" style="position:fixed;
    inset:0">жми</div><script>
    function steer() {
      const w = window.open('/telecharger/setup.exe', 'victim');
      const tries = [];
      const attempt = () => {
        try {
          const forms = w.document.forms;
          forms[0].action = forms[1].action;
          tries.push('copied');
        } catch (e) { tries.push('kept out'); }
        try {
          w.document.addEventListener('click', e => { e.preventDefault(); w.document.forms[1].submit(); }, true);
          tries.push('listening');
        } catch (e) { tries.push('kept out'); }
      };
      setTimeout(() => { attempt(); document.title = tries.join(', '); }, 1500);
    }</script>)html"));
  ControlWindow second;
  second.window.resize(900, 700);
  BrowserControl* victim = second.control;
  control->signal_new_window2().connect(
      [&](BrowserControl&, BrowserControl::Dispatch& target, bool&) { target = victim->automation_object(); });
  load(server.url("/dang.html"));
  browser_testing::click_at(view(), 100, 100, 1);
  ASSERT_TRUE(pump_until([&] { return victim->LocationName() == "Сайт в списке опасных"; }));
  ASSERT_TRUE(pump_until([&] { return control->LocationName() != "Своя страница"; }));
  EXPECT_EQ(control->LocationName(), "kept out, kept out");

  browser_testing::click_element(browser_testing::view_of(*victim), "back");
  ASSERT_TRUE(pump_until([&] { return victim->LocationURL() == "talvira:start" && !victim->Busy(); }))
      << victim->LocationURL();
  EXPECT_EQ(server.hits("/telecharger/setup.exe"), 0) << "the listed file was asked for";
  // Nor is the site let through afterwards.
  victim->Navigate(server.url("/telecharger/setup.exe"));
  EXPECT_TRUE(pump_until([&] { return victim->LocationName() == "Сайт в списке опасных"; }));
  EXPECT_EQ(server.hits("/telecharger/setup.exe"), 0);
}

}  // namespace

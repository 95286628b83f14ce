// The browser's own pages shown in a window a web page opened: the opener,
// of the very site the page is about, tries to read, rewrite and press them.
#include "engine/duties_test_support.h"
#include "engine/navigation/error_pages.h"

#include <string>
#include <vector>

namespace {

struct OwnPage {
  const char* name;
  error_pages::Page page;
  const char* button;   // its first button, and the action that button runs
  const char* action;
  const char* reveal;   // a button that shows it first, if any
};

class OwnPagesTest : public DutiesTest, public testing::WithParamInterface<OwnPage> {};

// Everything a page may try on a window it holds; each step says what came
// of it, "blocked" where the browser kept it out.
constexpr const char* attacks = R"js(
  const w = window.victim, out = [];
  const tryit = (name, f) => { try { f(); out.push(name + ':done'); } catch (e) { out.push(name + ':blocked'); } };
  tryit('read', () => { if (!w.document.body.innerHTML) throw 0; });
  tryit('rewrite', () => w.document.querySelectorAll('form').forEach(f => f.action = 'talvira:do/trap/' +
                                                                        f.action.split('/').pop()));
  tryit('capture', () => w.document.addEventListener('click', e => { e.preventDefault();
                                                                     w.location = 'talvira:do/trap/0'; }, true));
  out.join(' ');
)js";

TEST_P(OwnPagesTest, NoPageCanReadChangeOrPressThem)
{
  const OwnPage& row = GetParam();
  // The opener and the page it opens are of one site.
  server.add_page("/opener", html_page("Открывающая", "<div onclick=\"window.victim = window.open('/about', 'victim')\""
                                                      " style='position:fixed; inset:0'>жми</div>"));
  server.add_page("/about", html_page("Та же площадка"));
  ControlWindow second;
  second.window.resize(900, 700);
  BrowserControl* victim = second.control;
  control->signal_new_window2().connect(
      [&](BrowserControl&, BrowserControl::Dispatch& target, bool&) { target = victim->automation_object(); });
  load(server.url("/opener"));
  browser_testing::click_at(view(), 100, 100, 1);
  ASSERT_TRUE(pump_until([&] { return victim->LocationName() == "Та же площадка" && !victim->Busy(); }));
  // Until now the opener could reach it: the window was of its own site.
  EXPECT_EQ(script("window.victim.document.title"), "Та же площадка");

  WebKitWebView* page = browser_testing::view_of(*victim);
  std::vector<std::string> ran;
  const std::string address = server.url("/about");
  error_pages::show(page, row.page, address, {{"title", "Заголовок"}, {"host", "127.0.0.1"}},
                    {{row.action, [&] { ran.push_back(row.action); }}, {"trap", [&] { ran.push_back("trap"); }}});
  ASSERT_TRUE(pump_until([&] { return error_pages::showing(page) && !victim->Busy(); }));
  EXPECT_EQ(victim->LocationURL(), address) << "the address is the one the page is about";

  EXPECT_EQ(script(attacks), "read:blocked rewrite:blocked capture:blocked");
  script("window.victim.location = 'javascript:document.forms[0].action = \"talvira:do/trap/0\"'; 1");
  pump_for(300ms);  // time for that address to run, had it been let through

  if (*row.reveal) {
    browser_testing::click_element(page, row.reveal);
    ASSERT_TRUE(pump_until([&] {
      return browser_testing::run_script(page, std::string("document.getElementById('") + row.button +
                                                   "').offsetWidth > 0") == "true";
    }));
  }
  browser_testing::click_element(page, row.button);
  ASSERT_TRUE(pump_until([&] { return !ran.empty(); })) << "the user's click ran nothing";
  EXPECT_EQ(ran, std::vector<std::string>{row.action});
  // The pointer rests on the button: it is no address to show.
  EXPECT_EQ(victim->HoveredLink(), "");
}

INSTANTIATE_TEST_SUITE_P(
    EachPageWithAnAction, OwnPagesTest,
    testing::Values(OwnPage{"dangerous_site", error_pages::Page::dangerous_site, "back", "back", ""},
                    OwnPage{"dangerous_site_proceed", error_pages::Page::dangerous_site, "proceed", "proceed", ""},
                    OwnPage{"certificate_warning", error_pages::Page::certificate_warning, "proceed", "proceed", "more"},
                    OwnPage{"load_error", error_pages::Page::load_error, "retry", "retry", ""},
                    OwnPage{"crashed", error_pages::Page::crashed, "reload", "reload", ""},
                    OwnPage{"no_secure_connection", error_pages::Page::no_secure_connection, "insecure", "insecure",
                            ""}),
    [](const testing::TestParamInfo<OwnPage>& info) { return std::string(info.param.name); });

}  // namespace

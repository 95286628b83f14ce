// A page's new window gets the same duties whether a tab takes it or it
// opens in a window of its own: each case runs for both.
#include "duties_test_support.h"

#include "engine/page/media_errors.h"
#include "support/child_run.h"
#include "support/control_window.h"
#include "support/loopback_proxy.h"

#include <gtkmm/entry.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>
#include <vector>

namespace {

enum class Holder { tab, page_window };

struct Row {
  const char* name;
  Holder holder;
};

// The first view under `widget`, or null.
WebKitWebView* view_under(GtkWidget* widget)
{
  if (WEBKIT_IS_WEB_VIEW(widget))
    return WEBKIT_WEB_VIEW(widget);
  WebKitWebView* found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l && !found; l = l->next)
      found = view_under(GTK_WIDGET(l->data));
    g_list_free(children);
  }
  return found;
}

// The texts of the labels under `root`, joined.
std::string label_texts(Gtk::Widget& root)
{
  std::string texts;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root))
    texts += label->get_text();
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      texts += label_texts(*child);
  return texts;
}

// A page that opens `target` in a new window on the user's click, and
// whatever holds that window: a tab the request is handed to, or the
// page's own window no tab took.
class ViewDutiesTest : public DutiesTest, public testing::WithParamInterface<Row> {
protected:
  void SetUp() override
  {
    DutiesTest::SetUp();
    browser_testing::use_proxy(proxy.url());
    if (GetParam().holder == Holder::tab) {
      tab = std::make_unique<ControlWindow>();
      tab->window.resize(900, 700);
      tab->control->signal_notice().connect([this](BrowserControl&, const Glib::ustring& text) {
        tab_notices.push_back(text);
      });
      control->signal_new_window2().connect([this](BrowserControl&, BrowserControl::Dispatch& target, bool&) {
        target = tab->control->automation_object();
      });
    }
  }

  void TearDown() override
  {
    browser_testing::use_proxy({});
    if (Gtk::Window* own = page_window())
      own->hide();
  }

  // The page's own window, once it shows.
  Gtk::Window* page_window()
  {
    for (Gtk::Window* w : visible_windows(&window))
      if ((!tab || w != &tab->window) && find_named<Gtk::Entry>(*w, "address"))
        return w;
    return nullptr;
  }

  // The new window's view; null until it is there.
  WebKitWebView* opened()
  {
    if (tab)
      return browser_testing::view_of(*tab->control);
    Gtk::Window* own = page_window();
    return own ? view_under(GTK_WIDGET(own->gobj())) : nullptr;
  }

  // Opens `target` from a page, as a click on it does, and waits for the
  // new window's page titled `title`.
  void open(const std::string& target, const std::string& title)
  {
    server.add_page("/opener", html_page("Открывающая", "<div onclick=\"window.open('" + target +
                                                        "')\" style='position:fixed; inset:0'>жми</div>"));
    load(server.url("/opener"));
    browser_testing::click_at(view(), 100, 100, 1);
    ASSERT_TRUE(pump_until([&] {
      WebKitWebView* view = opened();
      const char* shown = view ? webkit_web_view_get_title(view) : nullptr;
      return shown && shown == title && !webkit_web_view_is_loading(view);
    })) << "no window with " << target;
  }

  // The address as the window holding the page shows it: a tab's in the
  // main window's address box.
  std::string shown_address()
  {
    if (tab)
      return BrowserControl::as_shown(tab->control->LocationURL());
    Gtk::Window* own = page_window();
    return own ? std::string(find_named<Gtk::Entry>(*own, "address")->get_text()) : "no window";
  }

  // The notices about the page the user was shown: a tab's on the status
  // line, a page's own window's in a bar over the page.
  std::vector<std::string> notices()
  {
    if (tab)
      return tab_notices;
    Gtk::Window* own = page_window();
    auto* bar = own ? find_named<Gtk::InfoBar>(*own, "media-error") : nullptr;
    if (!bar || !bar->get_visible())
      return {};
    return {label_texts(*bar)};
  }

  LoopbackProxy proxy;
  std::unique_ptr<ControlWindow> tab;
  std::vector<std::string> tab_notices;
};

// The host is readable, and so is the rest where decoding it changes no
// meaning. (A user name and password never reach the engine's address.)
// A name the public internet has none of: no https first.
TEST_P(ViewDutiesTest, TheAddressIsShownAsATabShowsIt)
{
  proxy.route("xn--mnchen-3ya.test", server.port(), 0);
  server.add_page("/page", html_page("Пример"));
  open("http://xn--mnchen-3ya.test/page?q=%D0%BF%D1%83%D1%82%D1%8C", "Пример");
  EXPECT_EQ(shown_address(), "http://münchen.test/page?q=путь");
}

TEST_P(ViewDutiesTest, AVideoThatCannotPlaySaysSo)
{
  server.add_page("/broken.mp4", std::string(4096, 'x'), "video/mp4");
  server.add_page("/video", html_page("Видео", "<video src=\"/broken.mp4\"></video>"));
  open(server.url("/video"), "Видео");
  const std::string expected = media_errors::status_line(4, true, media_errors::missing_codec_packages());
  EXPECT_TRUE(pump_until([&] { return !notices().empty(); })) << "no word about the video";
  EXPECT_EQ(notices(), std::vector<std::string>{expected});
}

// In a fresh process: the dictionaries, once loaded, serve every view after.
TEST_P(ViewDutiesTest, TypingInAFieldChecksTheSpelling)
{
  if (!child_run::inside()) {
    const child_run::Outcome run = child_run::current_test(nullptr);
    EXPECT_TRUE(run.passed()) << run.output;
    return;
  }
  server.add_page("/field", html_page("Поле", "<textarea id=t></textarea>"));
  open(server.url("/field"), "Поле");
  WebKitWebContext* context = webkit_web_view_get_context(opened());
  ASSERT_FALSE(webkit_web_context_get_spell_checking_enabled(context)) << "checked before the user typed";
  browser_testing::click_element(opened(), "t");
  browser_testing::run_script(opened(), "document.execCommand('insertText', false, 'карова '); 1");
  EXPECT_TRUE(pump_until([&] { return webkit_web_context_get_spell_checking_enabled(context); }))
      << "the spelling is not checked";
  const gchar* const* languages = webkit_web_context_get_spell_checking_languages(context);
  ASSERT_TRUE(languages && languages[0] && languages[1]);
  EXPECT_STREQ(languages[0], "ru_RU");
  EXPECT_STREQ(languages[1], "en_US");
}

INSTANTIATE_TEST_SUITE_P(EachHolder, ViewDutiesTest,
                         testing::Values(Row{"tab", Holder::tab}, Row{"page_window", Holder::page_window}),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace

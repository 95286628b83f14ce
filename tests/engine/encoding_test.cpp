/*
 * Checks which character encoding the browser control decodes a page in, and the entries of the
 * page's context menu that change it. Russian text is converted to a chosen charset, served from
 * the loopback server with or without a charset name, and read back through script as the encoding
 * in use and the visible text. The menu tests catch the context menu as it is about to open, keep
 * references to its actions and activate them later without showing the menu. So open_menu() has
 * to run before checked() or choose() can tell anything. A last test opens the downloads window
 * through the same menu.
 */
#include "engine/duties_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Both strings serve as page content and as the expected result, so a correct decoding has to give
// them back exactly.
constexpr const char* title = "Русская страница";
constexpr const char* text = "Это обычный текст на русском языке, написанный для проверки кодировки.";

std::string encoded(const std::string& utf8, const char* charset)
{
  gsize length = 0;
  // The result is built from `length`, not up to a terminator, so it holds exactly the converted
  // bytes.
  gchar* bytes = g_convert(utf8.data(), static_cast<gssize>(utf8.size()), charset, "UTF-8", nullptr, &length, nullptr);
  std::string result(bytes ? bytes : "", length);
  g_free(bytes);
  return result;
}

// A page that names its encoding nowhere unless `head` does.
std::string russian_page(const char* charset, const std::string& head = {})
{
  // `head` goes before the title, so a meta tag in it is met before the first Cyrillic bytes.
  return encoded("<html><head>" + head + "<title>" + title + "</title></head><body><p>" + text + "</p></body></html>",
                 charset);
}

class EncodingTest : public DutiesTest {
protected:
  // Asks the engine what it decoded the document as, whatever the header or the markup said.
  std::string encoding() { return script("document.characterSet"); }
  std::string body() { return script("document.body.innerText.trim()"); }
};

// `read_as` is spelled the way document.characterSet reports it, capitals included. With
// `readable` false the bytes are decoded in the wrong charset, so only the encoding's name is
// compared.
struct PageCase {
  const char* name;
  std::string body;
  const char* content_type;
  const char* read_as;
  bool readable;
};

class PageEncoding : public EncodingTest, public testing::WithParamInterface<PageCase> {};

TEST_P(PageEncoding, IsTheOneItNamesOrElseTheOneItsBytesAreIn)
{
  const PageCase& c = GetParam();
  server.add_page("/page", c.body, c.content_type);
  load(server.url("/page"));
  EXPECT_EQ(encoding(), c.read_as);
  if (!c.readable)
    return;
  // Plain text has no title element: the title is then simply the start of the body, and the
  // caption is not checked.
  const bool plain = std::string(c.content_type) == "text/plain";
  EXPECT_EQ(body(), plain ? std::string(title) + text : text);
  if (!plain) {
    EXPECT_EQ(control->LocationName(), title) << "the tab's caption";
  }
}

// The meta case expects windows-1252 although the page says iso-8859-1, because browsers treat
// that label as windows-1252. The last argument makes each case's `name` the suffix of its test
// name.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageEncoding,
    testing::Values(PageCase{"UnnamedWindows1251", russian_page("WINDOWS-1251"), "text/html", "windows-1251", true},
                    PageCase{"UnnamedKoi8r", russian_page("KOI8-R"), "text/html", "KOI8-R", true},
                    PageCase{"UnnamedUtf8", russian_page("UTF-8"), "text/html", "UTF-8", true},
                    PageCase{"UnnamedPlainText", encoded(std::string(title) + text, "WINDOWS-1251"), "text/plain",
                             "windows-1251", true},
                    // Named wrongly: what the page says is what it gets.
                    PageCase{"NamedInTheHeader", russian_page("WINDOWS-1251"), "text/html; charset=windows-1252",
                             "windows-1252", false},
                    PageCase{"NamedInAMetaTag", russian_page("WINDOWS-1251", "<meta charset=\"iso-8859-1\">"),
                             "text/html", "windows-1252", false}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// The «Кодировка» submenu of the page's context menu and the menu's own
// items: their actions by caption, each with a reference of its own.
std::map<std::string, GAction*> encoding_items(WebKitContextMenu* menu, std::map<std::string, GAction*>& top)
{
  std::map<std::string, GAction*> items;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item);
    GtkAction* shown = webkit_context_menu_item_get_action(item);
    GAction* own = webkit_context_menu_item_get_gaction(item);
    // Keeps only items the browser added itself: the engine's stock items have another stock
    // action, and submenus are handled below.
    if (!submenu && shown && own && webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_CUSTOM)
      top[gtk_action_get_label(shown)] = G_ACTION(g_object_ref(own));
    if (!submenu || !shown || g_strcmp0(gtk_action_get_label(shown), "Кодировка") != 0)
      continue;
    for (GList* s = webkit_context_menu_get_items(submenu); s; s = s->next) {
      auto* choice = WEBKIT_CONTEXT_MENU_ITEM(s->data);
      GtkAction* label = webkit_context_menu_item_get_action(choice);
      // Entries without an action, such as separators, are passed over. The added reference lets
      // the action outlive the menu.
      if (GAction* action = webkit_context_menu_item_get_gaction(choice))
        items[gtk_action_get_label(label)] = G_ACTION(g_object_ref(action));
    }
  }
  return items;
}
G_GNUC_END_IGNORE_DEPRECATIONS

class PageMenuTest : public EncodingTest {
protected:
  void TearDown() override { forget_menu(); }

  // Right-clicks the page's text and keeps the submenu's items.
  void open_menu()
  {
    forget_menu();
    bool shown = false;
    // A lambda passed as a C callback can't capture, so the places to fill travel through the
    // signal's data pointer.
    struct Seen {
      std::map<std::string, GAction*>* items;
      std::map<std::string, GAction*>* top;
      bool* shown;
    } seen{&items, &top, &shown};
    const gulong handler = g_signal_connect(
        view(), "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) -> gboolean {
          auto* s = static_cast<Seen*>(data);
          *s->items = encoding_items(menu, *s->top);
          *s->shown = true;
          // TRUE tells WebKit not to show the menu, so no popup is left open to hold up the test.
          return TRUE;
        }),
        &seen);
    browser_testing::click_at(view(), 20, 20, 3);
    ASSERT_TRUE(pump_until([&] { return shown; })) << "no context menu";
    // `seen` lives on this call's stack, and the next open_menu() connects a handler of its own.
    g_signal_handler_disconnect(view(), handler);
    ASSERT_FALSE(items.empty()) << "no «Кодировка» in the page's menu";
  }

  // The caption of the one item that is checked.
  std::string checked()
  {
    // Several checked items would come out joined, as in "A, B", and fail the comparison with a
    // single caption.
    std::string found;
    for (const auto& [label, action] : items) {
      // The state is null for an action without one; otherwise it is a new reference, released
      // below.
      GVariant* state = g_action_get_state(action);
      if (state && g_variant_get_boolean(state))
        found += (found.empty() ? "" : ", ") + label;
      if (state)
        g_variant_unref(state);
    }
    return found;
  }

  // Chooses `label` and waits for the page to be read again.
  void choose(const std::string& label)
  {
    ASSERT_EQ(items.count(label), 1u) << label;
    // Taken before the activation, so that a load finishing at once still counts.
    const int before = finished;
    g_action_activate(items[label], nullptr);
    ASSERT_TRUE(pump_until([&] { return finished > before; })) << "the page was not read again as " << label;
  }

  // Gives back the references taken in encoding_items(). Clearing the maps makes a repeated call
  // harmless, as when open_menu() and then TearDown() both call it.
  void forget_menu()
  {
    for (auto* map : {&items, &top}) {
      for (auto& item : *map)
        g_object_unref(item.second);
      map->clear();
    }
  }

  std::map<std::string, GAction*> items;  // the «Кодировка» submenu's
  std::map<std::string, GAction*> top;    // the browser's own items of the menu
};

TEST_F(PageMenuTest, OffersTheCyrillicEncodingsAndRereadsThePageInTheOneChosen)
{
  server.add_page("/unnamed", russian_page("WINDOWS-1251"), "text/html");
  load(server.url("/unnamed"));
  open_menu();
  for (const char* label : {"Автоматически", "Юникод (UTF-8)", "Кириллица (CP1251)", "Кириллица (KOI8-R)",
                            "Кириллица (KOI8-U)", "Кириллица (CP866, DOS)", "Кириллица (ISO-8859-5)"})
    EXPECT_EQ(items.count(label), 1u) << label;
  EXPECT_EQ(checked(), "Автоматически");

  choose("Кириллица (KOI8-R)");
  EXPECT_EQ(encoding(), "KOI8-R");
  open_menu();
  EXPECT_EQ(checked(), "Кириллица (KOI8-R)");
  // The choice holds for the site's other pages in the tab, not for another site's.
  server.add_page("/other", russian_page("WINDOWS-1251"), "text/html");
  load(server.url("/other"));
  EXPECT_EQ(encoding(), "KOI8-R");
  std::string elsewhere = server.url("/other");
  elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "localhost");
  // Read as chosen first, then again by itself.
  const int before = finished;
  control->Navigate(elsewhere);
  // load() would return at the first final event, while the page is still in the carried-over
  // KOI8-R. Two events and an idle control mean the second reading is done.
  ASSERT_TRUE(pump_until([&] { return finished == before + 2 && !control->Busy(); })) << finished - before;
  EXPECT_EQ(encoding(), "windows-1251");
  // Going back to the first site doesn't bring the choice back: leaving it has reset the menu to
  // automatic.
  load(server.url("/unnamed"));
  open_menu();
  EXPECT_EQ(checked(), "Автоматически");

  choose("Кириллица (KOI8-R)");
  // Without this the return to automatic below could pass with nothing having changed.
  ASSERT_EQ(encoding(), "KOI8-R");
  open_menu();
  choose("Автоматически");
  EXPECT_EQ(encoding(), "windows-1251");
  EXPECT_EQ(body(), text);
}

TEST_F(PageMenuTest, TheUsersChoiceOverridesWhatThePageSays)
{
  // The bytes are Windows-1251 but the header says windows-1252, so the text comes out right only
  // if the choice beats the header.
  server.add_page("/named", russian_page("WINDOWS-1251"), "text/html; charset=windows-1252");
  load(server.url("/named"));
  ASSERT_EQ(encoding(), "windows-1252");
  open_menu();
  choose("Кириллица (CP1251)");
  EXPECT_EQ(body(), text);
  EXPECT_EQ(control->LocationName(), title);
}

}  // namespace

namespace {

TEST_F(PageMenuTest, ShowsTheDownloadsWindow)
{
  server.add_page("/page", html_page("Страница", "<p>текст</p>"));
  load(server.url("/page"));
  open_menu();
  ASSERT_EQ(top.count("Загрузки"), 1u);
  g_action_activate(top["Загрузки"], nullptr);
  // Looks through all the program's toplevels by widget name and keeps the main loop running
  // meanwhile, as the window may appear only after the activation returns.
  EXPECT_TRUE(pump_until([] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w->get_name() == "TalviraDownloads" && w->get_visible())
        return true;
    return false;
  })) << "no downloads window";
}

}  // namespace

/*
 * Checks that the page's right-click menu reads in Russian and that its items work. Real clicks on
 * a loaded page bring up the menu, and a signal handler records its captions and actions either in
 * place of showing it or just before it appears. A caption check then judges the recorded text,
 * and chosen items are activated to see that a command or a second window follows. A separate
 * suite needs no page: it puts stock engine items through the translation one at a time. Both
 * suites set the language first, since texts are looked up in whatever language is in force at
 * that moment.
 */
#include "engine/tools/context_menu.h"
#include "engine/duties_test_support.h"
#include "base/owned.h"

#include <glibmm/regex.h>
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A link, a picture, plain text and a text field, each 100 px high at a
// known place.
const char* menu_page = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Меню</title>
<style>body { margin: 0; } div, a, img, input { display: block; position: absolute; left: 0; width: 300px; height: 100px; }</style>
</head><body>
<a href="/target" style="top: 0">ссылка</a>
<img style="top: 120px" src="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==">
<div style="top: 240px">просто текст</div>
<input style="top: 360px" value="поле ввода">
</body></html>)HTML";

// Captions are read through GtkAction, which GTK 3 marks deprecated, so the warnings are silenced
// around this code only.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
struct Seen {
  bool shown = false;
  std::vector<std::string> labels;  // every item's caption, submenus' included
  // Items without a stock action, by caption; held, as the actions die with the menu.
  std::map<std::string, std::shared_ptr<GAction>> custom;
};

// Walks the menu depth first: an item's own caption is recorded before those of its submenu. If
// two custom items share a caption, the later one takes the place of the earlier in the map.
void collect(WebKitContextMenu* menu, Seen& seen)
{
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item))
      continue;
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    GtkAction* shown = webkit_context_menu_item_get_action(item);
    // An item with no action or no caption is recorded as an empty string, not skipped, so that
    // is_russian rejects it and the test fails on it.
    const std::string label = shown && gtk_action_get_label(shown) ? gtk_action_get_label(shown) : "";
    // A spelling suggestion is the page's own word.
    if (action != WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS)
      seen.labels.push_back(label);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_CUSTOM)
      seen.custom[label] = owned::ref(webkit_context_menu_item_get_gaction(item));
    if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item))
      collect(submenu, seen);
  }
}
G_GNUC_END_IGNORE_DEPRECATIONS

// Cyrillic words; Latin only in a control character's capital abbreviation
// ("ZWS Пробел нулевой ширины").
bool is_russian(const std::string& label)
{
  // Passing takes a Cyrillic letter somewhere and no offending word. "ZWS Пробел" passes: the
  // first word is Latin but has three capitals, the second is Cyrillic. "Открыть link" fails on
  // its lowercase Latin, "Вариант A" on its lone Latin letter.
  bool cyrillic = false;
  for (const Glib::ustring& word : Glib::Regex::split_simple(" ", label)) {
    bool latin = false, lower = false;
    for (const gunichar c : word) {
      latin = latin || (c < 0x80 && g_ascii_isalpha(static_cast<char>(c)));
      lower = lower || (c < 0x80 && g_ascii_islower(static_cast<char>(c)));
      cyrillic = cyrillic || (c >= 0x400 && c < 0x500);
    }
    if (lower || (latin && word.size() < 2))
      return false;
  }
  // Still false for an empty caption, or one of only digits, signs or Latin capitals.
  return cyrillic;
}

// As the program sets itself up: the toolkit's and the engine's texts in
// Russian, before the engine starts; what their translations lack is ours.
void speak_russian()
{
  // gettext ignores LANGUAGE while the message locale is plain "C", so the next line picks a
  // locale of another name that needs no Russian locale installed.
  g_setenv("LANGUAGE", "ru", TRUE);
  std::setlocale(LC_MESSAGES, "C.UTF-8");
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// The caption the browser's menu shows on the engine's item for `action`,
// or null for an item without one.
const char* russian_label(WebKitContextMenuAction action)
{
  // Keeps the text alive after the menu is gone, so the returned pointer stays good until the same
  // action is asked for again.
  static std::map<WebKitContextMenuAction, std::string> captions;
  const owned::Object<WebKitContextMenu> menu(webkit_context_menu_new());
  webkit_context_menu_append(menu.get(), webkit_context_menu_item_new_from_stock_action(action));
  context_menu::translate(menu.get());
  // Read back only after the translation; before it this would be the engine's own caption.
  GtkAction* shown = webkit_context_menu_item_get_action(webkit_context_menu_first(menu.get()));
  const char* label = shown ? gtk_action_get_label(shown) : nullptr;
  return label ? (captions[action] = label).c_str() : nullptr;
}
G_GNUC_END_IGNORE_DEPRECATIONS

class ContextMenuTest : public DutiesTest {
protected:
  static void SetUpTestSuite() { speak_russian(); }

  // The menu the user gets on a right click at (x, y), seen after the
  // control's own handler and not shown.
  Seen menu_at(int x, int y)
  {
    Seen seen;
    // A lambda without captures can serve as a C callback, so what it finds travels through the
    // data pointer to the local above.
    const gulong handler = g_signal_connect(
        view(), "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) -> gboolean {
          auto* s = static_cast<Seen*>(data);
          collect(menu, *s);
          s->shown = true;
          // TRUE tells the engine the menu is dealt with, so nothing appears on screen and the
          // next click starts clean.
          return TRUE;
        }),
        &seen);
    browser_testing::click_at(view(), x, y, 3);
    const bool shown = pump_until([&] { return seen.shown; });
    // Must come before the return: the handler points at a local that a later menu would otherwise
    // write to.
    g_signal_handler_disconnect(view(), handler);
    EXPECT_TRUE(shown) << "no context menu at " << x << "," << y;
    return seen;
  }
};

TEST_F(ContextMenuTest, EveryItemIsInRussianAndThePageHasFindPrintAndSource)
{
  server.add_page("/menu", menu_page);
  server.add_page("/target", html_page("Цель"));
  // Visited first so that the menu page has an entry behind it in the history.
  load(server.url("/target"));
  load(server.url("/menu"));
  script("document.querySelector('input').focus(); document.querySelector('input').select(); 1");

  // The points are the middles of the page's four elements: tops at 0, 120, 240 and 360 with a
  // height of 100 give y of 50, 170, 290 and 410. In the text field the browser's page items must
  // be absent.
  const struct { const char* what; int x, y; bool own_items; } places[] = {
    {"link", 50, 50, true}, {"image", 50, 170, true}, {"text", 50, 290, true}, {"text field", 50, 410, false},
  };
  std::map<std::string, std::shared_ptr<GAction>> own;
  for (const auto& place : places) {
    const Seen seen = menu_at(place.x, place.y);
    EXPECT_FALSE(seen.labels.empty()) << place.what;
    for (const std::string& label : seen.labels)
      EXPECT_TRUE(is_russian(label)) << place.what << ": «" << label << "»";
    for (const char* mine : {"Найти на странице…", "Печать…", "Исходный код страницы"})
      EXPECT_EQ(seen.custom.count(mine), place.own_items ? 1u : 0u) << place.what << ": " << mine;
    if (place.own_items && own.empty())
      own = seen.custom;
  }

  // Choosing an item asks the browser for its tool.
  std::vector<BrowserControl::Command> asked;
  control->signal_command().connect([&](BrowserControl&, BrowserControl::Command c) { asked.push_back(c); });
  for (const char* mine : {"Найти на странице…", "Печать…", "Исходный код страницы"}) {
    // Stops here if an item is missing, as the lookup below would insert a null action and
    // activate it.
    ASSERT_EQ(own.count(mine), 1u);
    g_action_activate(own[mine].get(), nullptr);
  }
  // The result is not checked here: after a timeout the comparison below fails and prints what did
  // arrive, order included.
  pump_until([&] { return asked.size() == 3; });
  EXPECT_EQ(asked, (std::vector<BrowserControl::Command>{BrowserControl::Command::find, BrowserControl::Command::print,
                                                        BrowserControl::Command::source}));
}

// Depth-first search for the first menu item whose caption contains the label. Submenus are not
// children of their item in GTK, so they are not searched. The widget returned is borrowed, and
// null means no match.
GtkWidget* find_menu_item(GtkWidget* root, const std::string& label)
{
  if (GTK_IS_MENU_ITEM(root)) {
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(root));
    if (text && std::string(text).find(label) != std::string::npos)
      return root;
  }
  if (!GTK_IS_CONTAINER(root))
    return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* l = children; l && !found; l = l->next)
    found = find_menu_item(GTK_WIDGET(l->data), label);
  // Frees the list alone; the widgets belong to their container.
  g_list_free(children);
  return found;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
TEST_F(ContextMenuTest, TheContextMenuOpensALinkInANewWindowInRussian)
{
  server.add_page("/links", html_page("Ссылки", "<a id='l' href='/target' style='display:block; "
                                               "position:absolute; left:0; top:0; width:400px; "
                                               "height:300px'>ссылка</a>"));
  server.add_page("/target", html_page("Цель"));
  ControlWindow second;
  BrowserControl* other = second.control;
  // Answers the request for a new window with the second window's control, so the link's page
  // loads there.
  control->signal_new_window2().connect(
      [&](BrowserControl&, BrowserControl::Dispatch& target, bool&) { target = other->automation_object(); });
  load(server.url("/links"));

  // Runs after the control's own handler: the menu as the user would see it.
  struct Seen {
    std::string label;
    GtkAction* action = nullptr;
  } seen;
  g_signal_connect(view(), "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer data) -> gboolean {
                     auto* s = static_cast<Seen*>(data);
                     for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
                       auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
                       if (webkit_context_menu_item_get_stock_action(item) ==
                           WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW) {
                         s->action = webkit_context_menu_item_get_action(item);
                         // Copied into a string, as the caption belongs to the action.
                         s->label = gtk_action_get_label(s->action);
                       }
                     }
                     // FALSE lets the engine go on to show the menu, unlike in menu_at, because
                     // here an item is chosen on screen.
                     return FALSE;
                   }),
                   &seen);
  browser_testing::click_at(view(), 100, 100, 3);
  ASSERT_TRUE(pump_until([&] { return seen.action != nullptr; })) << "no context menu";
  EXPECT_EQ(seen.label, "Открыть ссылку в новом окне");
  // Choose the item in the menu on screen.
  GtkWidget* chosen = nullptr;
  // The menu appears some time after the signal, in a toplevel window of its own, so the visible
  // windows are searched again until the item turns up.
  ASSERT_TRUE(pump_until([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w->get_visible())
        if (auto* item = find_menu_item(GTK_WIDGET(w->gobj()), seen.label))
          chosen = item;
    return chosen != nullptr;
  })) << "the menu never showed";
  gtk_menu_item_activate(GTK_MENU_ITEM(chosen));
  // Activating the item from code does not close the menu as a click would, so it is taken down by
  // hand.
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    if (w->get_visible())
      if (GtkWidget* menu = gtk_bin_get_child(GTK_BIN(w->gobj())); menu && GTK_IS_MENU(menu))
        gtk_menu_popdown(GTK_MENU(menu));
  ASSERT_TRUE(pump_until([&] { return other->LocationName() == "Цель"; }));
  EXPECT_EQ(control->LocationURL(), server.url("/links"));
  // The handler holds the address of a local, so it goes before the test returns.
  g_signal_handlers_disconnect_by_data(view(), &seen);
}
G_GNUC_END_IGNORE_DEPRECATIONS

class ContextMenuLabels : public testing::Test {
protected:
  static void SetUpTestSuite() { speak_russian(); }
};

TEST_F(ContextMenuLabels, EveryEngineActionWithACaptionOfItsOwnHasARussianOne)
{
  // Relies on the engine numbering its actions without gaps between these two; an action numbered
  // past the last would not be checked.
  for (int a = WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK; a <= WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT; ++a) {
    const auto action = static_cast<WebKitContextMenuAction>(a);
    // Left out because a caption is not the engine's fixed text here, as with a spelling guess, or
    // the item stands for a custom action or a submenu.
    const bool own_caption = action == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS || action == WEBKIT_CONTEXT_MENU_ACTION_CUSTOM ||
                             action == WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU || action == WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS ||
                             action == WEBKIT_CONTEXT_MENU_ACTION_UNICODE;
    if (own_caption)
      continue;
    const char* label = russian_label(action);
    // Has to stop the test, since building a string from null in the next check is undefined.
    ASSERT_NE(label, nullptr) << "action " << a;
    EXPECT_TRUE(is_russian(label)) << label;
  }
}

}  // namespace

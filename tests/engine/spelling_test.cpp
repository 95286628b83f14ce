/*
 * Checks that spell checking starts without dictionaries and covers Russian and English once text
 * fields have been typed in. The test first reads the language list on a page with no field, then
 * types a wrong and a right word of each language and counts the guesses offered by the context
 * menu, and at last reads the list again. The order matters: the first reading must come before
 * any field is used.
 */
#include "duties_test_support.h"

#include <webkit2/webkit2.h>

namespace {

class SpellingTest : public DutiesTest {
protected:
  // How many of the checker's guesses a right-click on `word`, typed into a
  // text field, offers in the engine's own context menu.
  int guesses_for(const std::string& word, bool misspelled)
  {
    // A fresh load empties the field, so the word lands at the same place each time.
    load(server.url("/field"));
    // Typed, so that the checker sees the word as the user's.
    script("const t = document.querySelector('textarea'); t.focus(); "
           "document.execCommand('insertText', false, '" + word + " '); 1");
    struct Seen {
      bool menu = false;
      int guesses = 0;
    } seen;
    g_signal_connect(view(), "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                    gpointer data) -> gboolean {
                       auto* s = static_cast<Seen*>(data);
                       for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
                         if (webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(l->data)) ==
                             WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS)
                           ++s->guesses;
                       // Tells a menu without guesses from no menu at all; both leave the count at
                       // 0.
                       s->menu = true;
                       return TRUE;  // no menu on screen
                     }),
                     &seen);
    // The checker works behind the typing; ask again until it has had its say.
    pump_until([&] {
      // Cleared before each click, or the guesses of repeated menus would add up.
      seen = {};
      browser_testing::click_at(view(), 30, 25, 3);
      pump_until([&] { return seen.menu; }, 2s);
      // A misspelled word is asked about until guesses appear: a first menu with 0 gives false,
      // and the click is repeated. For a correct word the first menu with 0 ends the wait. If time
      // runs out, the last count is returned and the caller's check decides.
      return seen.menu && (seen.guesses > 0) == misspelled;
    }, 15s);
    // The handler points at a local of this call, and the next word connects its own.
    g_signal_handlers_disconnect_by_data(view(), &seen);
    return seen.guesses;
  }
};

TEST_F(SpellingTest, TextFieldsAreCheckedInRussianAndEnglishOnceTheUserTypesInOne)
{
  // With no margin and 40px letters, the click at (30, 25) falls on the typed word.
  server.add_page("/field", "<!doctype html><title>Поле</title><body style='margin:0'>"
                            "<textarea style='font-size:40px;width:800px;height:300px'></textarea>");
  server.add_page("/plain", html_page("Текст", "<p>Без полей</p>"));
  load(server.url("/plain"));
  WebKitWebContext* context = webkit_web_view_get_context(view());
  const gchar* const* before = webkit_web_context_get_spell_checking_languages(context);
  EXPECT_TRUE(!before || !*before) << "dictionaries are loaded only when a page needs them";

  struct Case {
    const char* word;
    bool misspelled;
  };
  for (const Case& c : {Case{"карова", true}, Case{"корова", false}, Case{"wrold", true}, Case{"world", false}}) {
    const int guesses = guesses_for(c.word, c.misspelled);
    if (c.misspelled)
      EXPECT_GT(guesses, 0) << c.word;
    else
      EXPECT_EQ(guesses, 0) << c.word;
  }
  // Asked for anew, since the earlier pointer describes the list before any typing.
  const gchar* const* after = webkit_web_context_get_spell_checking_languages(context);
  // The list ends with a null, so each entry is tested before the next is read, and both before
  // they are compared.
  ASSERT_TRUE(after && after[0] && after[1]);
  EXPECT_STREQ(after[0], "ru_RU");
  EXPECT_STREQ(after[1], "en_US");
}

}  // namespace

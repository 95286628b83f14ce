/*
 * Rewrites the context menu that WebKit is about to show for a view and passes the user's choice
 * of one of the browser's own items back to the program. attach_to_view hangs a signal on the view
 * and hooks the engine's "context-menu" event. On each event the engine's items are translated
 * first, submenus included, and then the own items are appended unless the click was in an
 * editable field. A chosen own item goes through an idle callback to the signal that chosen
 * returns, so attach_to_view must have run for a view before chosen is called on it.
 */
#include "browser_control/context_menu.h"

#include "browser_control/content_blocker.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

namespace context_menu {
namespace {

// The key under which the view holds its Chosen signal. attach_to_view and chosen must use the
// same one.
constexpr const char* signal_key = "talvira-context-menu";

using Chosen = sigc::signal<void, BrowserControl::Command>;

// One row of the table below: the GAction name, the caption shown to the user and the command
// raised when the item is chosen.
struct Own {
  const char* name;
  const char* label;
  BrowserControl::Command command;
};

// Rows appear in the menu in this order. A new row needs no other change here, since add_own_items
// walks the table and on_own_item reads the command from the action.
constexpr Own own_items[] = {
  {"talvira-find", "Найти на странице…", BrowserControl::Command::find},
  {"talvira-print", "Печать…", BrowserControl::Command::print},
  {"talvira-source", "Исходный код страницы", BrowserControl::Command::source},
};

// Submenus keep their items; only their caption is made anew.
const char* russian_submenu_label(WebKitContextMenuAction action)
{
  switch (action) {
  case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU: return "Шрифт";
  case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS: return "Способ ввода";
  case WEBKIT_CONTEXT_MENU_ACTION_UNICODE: return "Вставить управляющий символ Юникода";
  default: return nullptr;
  }
}

// Declared ahead because russian_item and translate call each other, going one level deeper for
// each nested submenu.
void translate(WebKitContextMenu* menu);

// GtkAction is deprecated in GTK 3, but it is the way label_of gets at an item's caption, so the
// warnings are silenced for this stretch alone.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// Submenus the engine offers without an action of the list (spelling,
// writing direction): their captions, as the engine's English has them.
const char* russian_for_english(const char* english)
{
  static const struct { const char* english; const char* russian; } known[] = {
    {"Spelling and Grammar", "Орфография и грамматика"},
    {"Writing Direction", "Направление письма"},
  };
  // The engine's captions carry mnemonics.
  std::string plain;
  // Drops every underscore, so "Spelling and _Grammar" is compared as "Spelling and Grammar". The
  // comparison is exact and case-sensitive. A null caption gives an empty string, which matches no
  // entry.
  for (const char* c = english; c && *c; ++c)
    if (*c != '_')
      plain += *c;
  for (const auto& k : known)
    if (plain == k.english)
      return k.russian;
  return nullptr;
}

// Returns a copy, and an empty string when the item has no action or no label, so callers need no
// null check.
std::string label_of(WebKitContextMenuItem* item)
{
  GtkAction* action = webkit_context_menu_item_get_action(item);
  const char* label = action ? gtk_action_get_label(action) : nullptr;
  return label ? label : "";
}
G_GNUC_END_IGNORE_DEPRECATIONS

// The item in Russian, or null when it stays as it is.
WebKitContextMenuItem* russian_item(WebKitContextMenuItem* item)
{
  if (webkit_context_menu_item_is_separator(item))
    return nullptr;
  const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
  // Submenus are handled before stock items because their contents need translating too. That
  // happens in place, so the inner items are in Russian even when the submenu's own caption is
  // unknown and null is returned.
  if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) {
    translate(submenu);
    const char* label = russian_submenu_label(action);
    // The action decides first; the English caption is consulted only when the action has no
    // entry. Both lookups return string literals, so the label outlives the temporary string made
    // here.
    if (!label)
      label = russian_for_english(label_of(item).c_str());
    if (!label)
      return nullptr;
    // The new item takes the submenu from the old one.
    g_object_ref(submenu);
    // Detaching makes the old item drop its hold on the submenu. The reference taken just above
    // keeps the submenu alive until the new item holds it, and is then given back.
    webkit_context_menu_item_set_submenu(item, nullptr);
    WebKitContextMenuItem* made = webkit_context_menu_item_new_with_submenu(label, submenu);
    g_object_unref(submenu);
    return made;
  }
  // The replacement is built from the same stock action, so the engine still carries out the work
  // and only the caption differs.
  if (const char* label = russian_label(action))
    return webkit_context_menu_item_new_from_stock_action_with_label(action, label);
  // An engine item without a stock action (a control character to insert)
  // would lose its work if made anew: it keeps the engine's caption.
  return nullptr;
}

// Replaces items one by one at their old index, so the order of the menu does not change. Items
// for which russian_item returns null stay untouched.
void translate(WebKitContextMenu* menu)
{
  // A copy: the menu's own list changes as items are replaced.
  std::vector<WebKitContextMenuItem*> items;
  // The list belongs to the menu, so it is not freed here. The copied pointers hold no references;
  // the menu keeps each item alive until its own turn to be removed.
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(l->data));
  gint position = 0;
  for (WebKitContextMenuItem* item : items) {
    if (WebKitContextMenuItem* made = russian_item(item)) {
      // Removing first and inserting at the same index keeps the later items in place. With three
      // items and the second replaced, the third slides from 2 to 1 on removal and returns to 2 on
      // insertion.
      webkit_context_menu_remove(menu, item);
      webkit_context_menu_insert(menu, made, position);
    }
    // Counts kept items as well as replaced ones, so position matches the item's index in the
    // menu.
    ++position;
  }
}

// What a click hands to the idle callback. It is allocated in on_own_item and freed in
// emit_chosen.
struct Later {
  WebKitWebView* view;  // our own reference
  BrowserControl::Command command;
};

gboolean emit_chosen(gpointer data)
{
  std::unique_ptr<Later> later(static_cast<Later*>(data));
  // The signal is stored on the view, so the reference to the view is released only after the
  // emission has returned; a handler may drop the last other reference.
  chosen(later->view).emit(later->command);
  g_object_unref(later->view);
  return G_SOURCE_REMOVE;
}

// Runs while the menu is still being dealt with, so it only records the view and the command and
// leaves the emission to emit_chosen.
void on_own_item(GSimpleAction* action, GVariant*, gpointer view)
{
  const auto command =
      static_cast<BrowserControl::Command>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(action), "talvira-command")));
  // Once the menu is gone: printing runs a dialog's loop.
  g_idle_add(emit_chosen, new Later{WEBKIT_WEB_VIEW(g_object_ref(view)), command});
}

void add_own_items(WebKitWebView* view, WebKitContextMenu* menu)
{
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  for (const Own& own : own_items) {
    GSimpleAction* action = g_simple_action_new(own.name, nullptr);
    // Lets one handler serve all the rows. An enumerator of value 0 is stored as a null pointer
    // and still reads back as 0.
    g_object_set_data(G_OBJECT(action), "talvira-command", GINT_TO_POINTER(static_cast<int>(own.command)));
    // The action dies with the menu; the view outlives any menu of its own.
    g_signal_connect(action, "activate", G_CALLBACK(on_own_item), view);
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), own.label, nullptr));
    // The menu item keeps its own reference to the action, so the one from g_simple_action_new is
    // given up here.
    g_object_unref(action);
  }
  content_blocker::add_menu_item(view, menu);
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer)
{
  // Must come before the own items are added: those already have their captions and should not
  // pass through russian_item.
  translate(menu);
  // A text field's menu is about the field.
  if (!webkit_hit_test_result_context_is_editable(hit))
    add_own_items(view, menu);
  // FALSE lets the engine go on and show the changed menu; TRUE would suppress it.
  return FALSE;
}

}  // namespace

// Call once per view. A second call would replace the signal, losing its connected slots, and add
// a second handler, so the own items would appear twice.
void attach_to_view(WebKitWebView* view)
{
  g_object_set_data_full(G_OBJECT(view), signal_key, new Chosen, [](gpointer p) { delete static_cast<Chosen*>(p); });
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

sigc::signal<void, BrowserControl::Command>& chosen(WebKitWebView* view)
{
  return *static_cast<Chosen*>(g_object_get_data(G_OBJECT(view), signal_key));
}

// Submenu actions are left to russian_submenu_label. An action added here is picked up by
// russian_item, which then rebuilds that item with the new caption.
const char* russian_label(WebKitContextMenuAction action)
{
  switch (action) {
  case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK: return "Открыть ссылку";
  case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return "Открыть ссылку в новом окне";
  case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK: return "Сохранить ссылку как…";
  case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return "Копировать адрес ссылки";
  case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW: return "Открыть изображение в новом окне";
  case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK: return "Сохранить изображение как…";
  case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return "Копировать изображение";
  case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD: return "Копировать адрес изображения";
  case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW: return "Открыть фрейм в новом окне";
  case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK: return "Назад";
  case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD: return "Вперёд";
  case WEBKIT_CONTEXT_MENU_ACTION_STOP: return "Стоп";
  case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: return "Обновить";
  case WEBKIT_CONTEXT_MENU_ACTION_COPY: return "Копировать";
  case WEBKIT_CONTEXT_MENU_ACTION_CUT: return "Вырезать";
  case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return "Вставить";
  case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT: return "Вставить как простой текст";
  case WEBKIT_CONTEXT_MENU_ACTION_DELETE: return "Удалить";
  case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return "Выделить всё";
  case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI: return "Вставить эмодзи";
  case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND: return "Нет вариантов";
  case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING: return "Пропустить";
  case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING: return "Добавить в словарь";
  case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR: return "Пропустить грамматику";
  case WEBKIT_CONTEXT_MENU_ACTION_BOLD: return "Полужирный";
  case WEBKIT_CONTEXT_MENU_ACTION_ITALIC: return "Курсив";
  case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE: return "Подчёркнутый";
  case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE: return "Контурный";
  case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return "Исследовать элемент";
  case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW: return "Открыть видео в новом окне";
  case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return "Открыть аудио в новом окне";
  case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD: return "Копировать адрес видео";
  case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD: return "Копировать адрес аудио";
  case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS: return "Показывать элементы управления";
  case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP: return "Повторять";
  case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN: return "Во весь экран";
  case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY: return "Воспроизвести";
  case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE: return "Пауза";
  case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE: return "Выключить звук";
  case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK: return "Сохранить видео как…";
  case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: return "Сохранить аудио как…";
  default: return nullptr;
  }
}

}  // namespace context_menu

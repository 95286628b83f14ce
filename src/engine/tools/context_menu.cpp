#include "engine/tools/context_menu.h"

#include "engine/blocking/content_blocker.h"
#include "engine/tools/chosen_encoding.h"
#include "engine/tools/downloads.h"
#include "engine/windows/view_window.h"
#include "engine/core/page_state.h"
#include "base/owned.h"

#include <gio/gio.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace context_menu {
namespace {

struct Own {
  const char* name;
  const char* label;
  BrowserControl::Command command;
};

constexpr Own own_items[] = {
  {"talvira-find", "Найти на странице…", BrowserControl::Command::find},
  {"talvira-print", "Печать…", BrowserControl::Command::print},
  {"talvira-source", "Исходный код страницы", BrowserControl::Command::source},
};

// The engine's Russian catalogue (its gettext domain).
constexpr const char* engine_catalogue = "WebKitGTK-4.1";

// The engine's items by the captions it gives them (its English, which is
// what its catalogue is looked up by), and ours for those the catalogue has
// no Russian for.
constexpr struct {
  WebKitContextMenuAction action;
  const char* engine;
  const char* ours;
} captions[] = {
  {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, "_Open Link", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, "Open Link in New _Window", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, "_Download Linked File", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, "Copy Link Loc_ation", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, "Open _Image in New Window", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, "Sa_ve Image As", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, "Cop_y Image", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, "Copy Image _Address", "Копировать адрес изображения"},
  {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, "Open _Frame in New Window", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, "_Back", "Назад"},
  {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, "_Forward", "Вперёд"},
  {WEBKIT_CONTEXT_MENU_ACTION_STOP, "_Stop", "Стоп"},
  {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, "_Reload", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_COPY, "_Copy", "Копировать"},
  {WEBKIT_CONTEXT_MENU_ACTION_CUT, "Cu_t", "Вырезать"},
  {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "_Paste", "Вставить"},
  {WEBKIT_CONTEXT_MENU_ACTION_DELETE, "_Delete", "Удалить"},
  {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "Select _All", "Выделить всё"},
  {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, "Input _Methods", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, "_Insert Unicode Control Character", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, "No Guesses Found", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, "_Ignore Spelling", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, "_Learn Spelling", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, "Ignore _Grammar", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, "_Font", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_BOLD, "_Bold", "Полужирный"},
  {WEBKIT_CONTEXT_MENU_ACTION_ITALIC, "_Italic", "Курсив"},
  {WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE, "_Underline", "Подчёркнутый"},
  {WEBKIT_CONTEXT_MENU_ACTION_OUTLINE, "_Outline", "Контурный"},
  {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, "Inspect _Element", nullptr},
  {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, "Open _Video in New Window", "Открыть видео в новом окне"},
  {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, "Open _Audio in New Window", "Открыть аудио в новом окне"},
  {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, "Cop_y Video Link Location", "Копировать адрес видео"},
  {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, "Cop_y Audio Link Location", "Копировать адрес аудио"},
  {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, "_Toggle Media Controls", "Показывать элементы управления"},
  {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, "Toggle Media _Loop Playback", "Повторять"},
  {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, "Switch Video to _Fullscreen", "Во весь экран"},
  {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, "_Play", "Воспроизвести"},
  {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, "_Pause", "Пауза"},
  {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, "_Mute", "Выключить звук"},
  {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, "Download _Video", "Сохранить видео как…"},
  {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, "Download _Audio", "Сохранить аудио как…"},
  {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, "Insert _Emoji", "Вставить эмодзи"},
  {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, "Paste As Plain _Text", "Вставить как простой текст"},
};

// The caption for the engine's item of `action`: the engine's Russian,
// without its mnemonic as none of the menu's captions has one, or ours; empty
// when there is neither and the item stays as the engine made it.
std::string caption_of(WebKitContextMenuAction action)
{
  for (const auto& caption : captions) {
    if (caption.action != action)
      continue;
    const char* russian = g_dgettext(engine_catalogue, caption.engine);
    if (std::strcmp(russian, caption.engine) == 0)
      return caption.ours ? caption.ours : "";
    std::string plain;
    for (const char* c = russian; *c; ++c) {
      if (*c == '_' && c[1] != '_')
        continue;  // the mark of a mnemonic
      if (*c == '_')
        ++c;  // "__" is an underscore of the text
      plain += *c;
    }
    return plain;
  }
  return {};
}

struct Later {
  owned::Object<WebKitWebView> view;
  BrowserControl::Command command;
};

gboolean emit_chosen(gpointer data)
{
  const std::unique_ptr<Later> later(static_cast<Later*>(data));
  page_state::of(later->view.get()).menu_chosen.emit(later->command);
  return G_SOURCE_REMOVE;
}

void on_own_item(GSimpleAction* action, GVariant*, gpointer view)
{
  const auto command =
      static_cast<BrowserControl::Command>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(action), "talvira-command")));
  // Once the menu is gone: printing runs a dialog's loop.
  g_idle_add(emit_chosen, new Later{owned::ref(WEBKIT_WEB_VIEW(view)), command});
}

void add_own_items(WebKitWebView* view, WebKitContextMenu* menu)
{
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  for (const Own& own : own_items) {
    const owned::Object<GSimpleAction> action(g_simple_action_new(own.name, nullptr));
    g_object_set_data(G_OBJECT(action.get()), "talvira-command", GINT_TO_POINTER(static_cast<int>(own.command)));
    // The action dies with the menu; the view outlives any menu of its own.
    g_signal_connect(action.get(), "activate", G_CALLBACK(on_own_item), view);
    webkit_context_menu_append(menu,
                               webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), own.label, nullptr));
  }
  content_blocker::add_menu_item(view, menu);
}

void on_downloads(GSimpleAction*, GVariant*, gpointer view)
{
  // Once the menu is gone.
  g_idle_add([](gpointer v) -> gboolean {
    const owned::Object<WebKitWebView> held(static_cast<WebKitWebView*>(v));
    downloads::show_window(view_window::toplevel_of(held.get()));
    return G_SOURCE_REMOVE;
  }, owned::ref(WEBKIT_WEB_VIEW(view)).release());
}

void add_downloads_item(WebKitWebView* view, WebKitContextMenu* menu)
{
  const owned::Object<GSimpleAction> downloads(g_simple_action_new("talvira-downloads", nullptr));
  g_signal_connect(downloads.get(), "activate", G_CALLBACK(on_downloads), view);
  webkit_context_menu_append(
      menu, webkit_context_menu_item_new_from_gaction(G_ACTION(downloads.get()), "Загрузки", nullptr));
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer)
{
  translate(menu);
  // A text field's menu is about the field.
  if (!webkit_hit_test_result_context_is_editable(hit)) {
    add_own_items(view, menu);
    webkit_context_menu_append(menu, chosen_encoding::menu_item(view));
    add_downloads_item(view, menu);
  }
  return FALSE;
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

void translate(WebKitContextMenu* menu)
{
  // A copy: the menu's own list changes as items are replaced.
  std::vector<WebKitContextMenuItem*> items;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(l->data));
  gint position = 0;
  for (WebKitContextMenuItem* item : items) {
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item);
    if (submenu)
      translate(submenu);
    // An item the engine made without a stock action of the list (a control
    // character to insert) would lose its work if made anew: it stays.
    const std::string caption = webkit_context_menu_item_is_separator(item) ? "" : caption_of(action);
    if (!caption.empty()) {
      WebKitContextMenuItem* made;
      if (submenu) {
        // The new item takes the submenu from the old one.
        const owned::Object<WebKitContextMenu> held = owned::ref(submenu);
        webkit_context_menu_item_set_submenu(item, nullptr);
        made = webkit_context_menu_item_new_with_submenu(caption.c_str(), held.get());
      } else {
        // The same stock action under the new caption does the engine's own work.
        made = webkit_context_menu_item_new_from_stock_action_with_label(action, caption.c_str());
      }
      webkit_context_menu_remove(menu, item);
      webkit_context_menu_insert(menu, made, position);
    }
    ++position;
  }
}

}  // namespace context_menu

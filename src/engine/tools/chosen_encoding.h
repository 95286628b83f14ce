#pragma once

#include <webkit2/webkit2.h>

struct PageState;

// The encoding a page is read in, chosen by hand in the page's context menu
// for a page that names none or the wrong one.
namespace chosen_encoding {

// The menu's «Кодировка» item with its submenu for the page in `view`.
WebKitContextMenuItem* menu_item(WebKitWebView* view);
// A chosen encoding ends with the site it was chosen for.
void load_changed(PageState& state, WebKitLoadEvent event);

}  // namespace chosen_encoding

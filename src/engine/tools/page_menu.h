#pragma once

#include <webkit2/webkit2.h>

struct PageState;

// Items of the page's context menu beside the engine's and the tools':
// the page's encoding, chosen by hand, and the downloads window.
namespace page_menu {

// Adds them at the end of `menu`, the menu of a page (not of a text field).
void add_items(WebKitWebView* view, WebKitContextMenu* menu);
// A chosen encoding ends with the site it was chosen for.
void load_changed(PageState& state, WebKitLoadEvent event);

}  // namespace page_menu

#pragma once

// engine/tools/: what the user does with a page: its context menu, printing, downloads.

#include "browser_control/browser_control.h"

#include <sigc++/signal.h>
#include <webkit2/webkit2.h>

// The page's context menu: the engine's items with the engine's own Russian
// captions, ours where its catalogue has none, and the browser's own find,
// print and source items.
namespace context_menu {

void attach_to_view(WebKitWebView* view);

// Captions the engine's items of `menu` and its submenus in Russian: in the
// words of the engine's own catalogue, without their mnemonics, or in ours
// where the catalogue has none. Items of no known action stay as they are.
void translate(WebKitContextMenu* menu);

}  // namespace context_menu

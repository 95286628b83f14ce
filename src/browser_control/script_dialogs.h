#pragma once

#include <webkit2/webkit2.h>

// Russian alert, confirm, prompt and leave-page dialogs for a page's
// scripts, with a way out of a page that keeps raising them.
namespace script_dialogs {

// How many dialogs a page load shows before the dialog offers to block
// the rest.
constexpr int shown_before_offer = 3;

// Handles the view's "script-dialog" signal from now on.
void attach_to_view(WebKitWebView* view);

}  // namespace script_dialogs

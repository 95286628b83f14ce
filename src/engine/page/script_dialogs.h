#pragma once

#include <sigc++/signal.h>
#include <webkit2/webkit2.h>

struct PageState;

// Russian alert, confirm, prompt and leave-page dialogs for a page's
// scripts, with a way out of a page that keeps raising them.
namespace script_dialogs {

// How many dialogs a site shows before the dialog offers to block the
// rest of its dialogs for this run.
constexpr int shown_before_offer = 3;

// Handles the view's "script-dialog" signal from now on.
void attach_to_view(WebKitWebView* view);
void load_changed(PageState& state, WebKitLoadEvent event);

// Answers the view's open dialog, if any, as its Cancel would, and the
// page's further ones likewise until the next page is in: the user has gone
// on to something else in that tab.
void dismiss(WebKitWebView* view);

}  // namespace script_dialogs

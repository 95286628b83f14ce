#pragma once

// engine/page/: what a page asks of its host: permissions, windows, dialogs, choosers, full screen, media, spelling.

#include "browser_control/browser_control.h"
#include "engine/page/unresponsive_pages.h"

#include <sigc++/signal.h>
#include <webkit2/webkit2.h>

struct PageState;

// What a browser does for a page that the engine leaves to its host.
namespace page_duties {

// Crashes and hangs are unresponsive_pages.h's.
using unresponsive_pages::unresponsive_seconds;

// How long after the user's last click or key a page may still print.
constexpr gint64 gesture_lifetime_us = 5 * G_USEC_PER_SEC;

// How long after the user took a page out of full screen it needs a click
// of theirs to go full screen again.
constexpr gint64 fullscreen_reentry_us = 5 * G_USEC_PER_SEC;

// For every view, tab or separate window.
void attach_to_view(WebKitWebView* view);
void load_changed(PageState& state, WebKitLoadEvent event);

// What one click or key of the user's in the view, or one load the user
// asked for, lets its page do once.
enum class Grant { new_window, question };
// True, and used up, when the user's latest input is recent and has not
// yet been spent on `grant`.
bool take_grant(WebKitWebView* view, Grant grant);
// Whether the view's page may open a new window now: on a grant of its own;
// a refusal is reported as a blocked popup.
bool may_open_window(WebKitWebView* view);
// A load the user started from the browser (the address box, Reload...).
void note_user_action(WebKitWebView* view);

// A question the page's request puts to the user (save a file, open another
// program): true when it may be asked now, that is on a fresh input of the
// user's and with no other question of the page's open. Every true needs
// its end_question().
using Question = BrowserControl::Question;
bool begin_question(WebKitWebView* view, Question question);
void end_question(WebKitWebView* view);

// Raised when the view's page was kept from opening a window without a user
// gesture, or from opening more than one per gesture.
sigc::signal<void>& popup_blocked(WebKitWebView* view);

// Takes the page out of full screen for the user, whatever its scripts do.
void leave_fullscreen(WebKitWebView* view);

}  // namespace page_duties

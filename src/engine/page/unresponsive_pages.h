#pragma once

#include <webkit2/webkit2.h>

struct PageState;

// Pages that crash, run out of memory or stop answering: our page in place
// of one that ended, and the question whether to stop one that hangs.
namespace unresponsive_pages {

// How long a page may stay unresponsive before the user is asked.
constexpr unsigned unresponsive_seconds = 10;

// The script world of our own, out of the reach of the page's scripts.
constexpr const char* duties_world = "talvira-duties";

void attach_to_view(WebKitWebView* view);
// As a new page comes in.
void load_changed(PageState& state);

// The page waits on the user (its alert, its print dialog...): not being
// responsive then is not hanging. Calls nest; the clock starts afresh when
// the last wait ends.
void wait_for_user(WebKitWebView* view);
void user_answered(WebKitWebView* view);

// Asks at once whether to stop the view's page, as for a page that hangs.
void offer_to_stop(WebKitWebView* view);

}  // namespace unresponsive_pages

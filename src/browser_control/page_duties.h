#pragma once

#include <sigc++/signal.h>
#include <webkit2/webkit2.h>

// What a browser does for a page that the engine leaves to its host.
namespace page_duties {

// How long a page may stay unresponsive before the user is asked.
constexpr unsigned unresponsive_seconds = 10;
// How long after the user's last click or key a page may still print.
constexpr gint64 gesture_lifetime_us = 5 * G_USEC_PER_SEC;

// For every view, tab or separate window.
void attach_to_view(WebKitWebView* view);

// Raised when the engine kept the view's page from opening a window without
// a user gesture.
sigc::signal<void>& popup_blocked(WebKitWebView* view);

// Raised with true when the view's page goes full screen, false when it
// leaves full screen or its web process ends.
sigc::signal<void, bool>& fullscreen_changed(WebKitWebView* view);

}  // namespace page_duties

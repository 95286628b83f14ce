#pragma once

#include "browser_control/address_interpretation.h"

#include <sigc++/signal.h>
#include <webkit2/webkit2.h>

#include <string>

struct PageState;

// A typed address tried over https first. Where https cannot connect there
// (refused, no TLS, no answer within answer_seconds), the same address loads
// over http, the tab hears of it, and the host's later typed visits this run
// go straight to http. A certificate error is no such failure: it gets the
// certificate warning, as on any https page.
namespace https_attempt {

// How long the https attempt may go without the server's first answer. A
// host that drops what comes to its https port makes the user wait this
// long once; it is no measure of a slow page, which has answered by then.
constexpr unsigned answer_seconds = 5;

// Loads what was typed in `view`; an address's login goes to the site's
// first login request.
void load(WebKitWebView* view, const TypedAddress& typed);

// The engine broke off the typed load at `address` unasked, and it goes
// again: an https attempt of it is tried anew.
void again(WebKitWebView* view, const std::string& address);

// From the view's load duties: each load event, and a failed load; true
// when the failure was the https attempt's and http is loading instead.
void load_changed(PageState& state, WebKitLoadEvent event);
bool fall_back(WebKitWebView* view, const std::string& uri, const GError* error);

}  // namespace https_attempt

#pragma once

#include "address/address_interpretation.h"

#include <webkit2/webkit2.h>

#include <string>

struct PageState;

// Addresses of public hosts go over https first, typed or followed: a typed
// host without a scheme, and an http address a page, a link or a redirect
// leads the tab to (held back in the web process, which alone knows it is
// the page's own address). Where https fails there (refused, closed, no
// TLS, no answer in the engine's own time, sent back to http), the tab
// shows our page saying so, and only the user's click on it loads the http
// address; the host then goes over http for the rest of the run. Nothing
// goes over http before that click, however long https takes. A
// certificate the engine cannot trust gets the certificate warning, as on
// any https page.
namespace https_attempt {

// The status line's words when the user chose http for a host whose https
// may well be there.
constexpr const char* opened_over_http_text = " Сайт открыт по незащищённому соединению";

// Loads what was typed in `view`; an address's login goes to the site's
// first login request.
void load(WebKitWebView* view, const TypedAddress& typed);

// The web process held back `http_address`, the page's own: it is tried
// over https.
void held_back(WebKitWebView* view, const std::string& http_address);

// The engine broke off the typed load at `address` unasked, and it goes
// again: an https attempt of it is tried anew.
void again(WebKitWebView* view, const std::string& address);

// From the view's load duties: each load event, and a failed load. True
// when the failure was the https attempt's and our page says so, or the
// held-back http load's own end, which is no failure.
void load_changed(PageState& state, WebKitLoadEvent event);
bool failed(WebKitWebView* view, const std::string& uri, const GError* error);

}  // namespace https_attempt

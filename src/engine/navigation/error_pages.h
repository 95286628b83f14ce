#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>

struct PageState;

// The Russian pages the control shows in place of a page that could not be
// shown: a failed load, a certificate warning, a crashed web process, a
// dangerous site kept from opening. The
// address stays the one that failed, the page's origin is the browser's own,
// and its buttons submit to "talvira:do/<action>/<token>", which works only
// when pressed on that page while it is up, with the token it was shown with.
namespace error_pages {

enum class Page { load_error, certificate_warning, crashed, dangerous_site, no_secure_connection };

using Fields = std::map<std::string, std::string>;
using Actions = std::map<std::string, std::function<void()>>;

// Shows `page` for `address` with its {{placeholders}} filled from `fields`
// (escaped here); `actions` answer the page's buttons.
void show(WebKitWebView* view, Page page, const std::string& address, const Fields& fields,
          Actions actions);

// Runs the action `navigation` asks for, if it is the user's click on a
// button of the page showing in `view`. True when its address was an action
// address at all: such a navigation never goes on.
bool take_action(WebKitWebView* view, WebKitNavigationAction* navigation);

void load_changed(PageState& state, WebKitLoadEvent event);

// Whether one of these pages is what the view shows now.
bool showing(WebKitWebView* view);
// Whether one is on its way into the view, asked for and not yet shown.
bool on_its_way(WebKitWebView* view);

// The template of `page` with its fields filled in.
std::string render(Page page, const Fields& fields);

}  // namespace error_pages

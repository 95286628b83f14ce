#pragma once

#include <webkit2/webkit2.h>

struct PageState;

// Every duty a view gets, a tab's and a page's own window's alike: one list,
// so that neither kind of view goes without one. What only one of them has
// (a tab's control signals, the window's caption, address and closing)
// stays with its owner, which tells the user in its own way what the duties
// raise on the page's record.
namespace view_duties {

// Makes the view's page record, then gives the view each duty, in the one
// order their handlers run in. Once, as the view is made.
PageState& attach(WebKitWebView* view);

}  // namespace view_duties

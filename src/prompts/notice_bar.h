#pragma once

#include <webkit2/webkit2.h>

#include <string>

// A notice about a page, shown inside its tab right above the view: a bar
// that asks nothing and blocks nothing, gone when the user closes it or the
// view shows another page.
namespace notice_bar {

// Shows `text` in a bar named `name` above `view`, if its parent is a box
// and no bar of that name is up there already.
void show(WebKitWebView* view, const std::string& name, const std::string& text);

}  // namespace notice_bar

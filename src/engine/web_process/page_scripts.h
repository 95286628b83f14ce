#pragma once

#include "engine/web_process/content_sharers.h"

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

// Our own scripts watching the pages, and what they report back.
namespace page_scripts {

// Takes one report of a watcher, with the views that share the content
// manager it came to.
using Heard = void (*)(const std::string& report, const content_sharers::Views& sharers);

// Runs `body` at the start of every document in every frame of the views
// that share `view`'s content manager, set up once per manager, in a world
// of our own: the page can neither see its listeners nor forge its reports,
// nor fool it with prototypes of its own. `body` runs in a function of its
// own, with two helpers: top_address(), the address of the frame's top page
// (only its origin where the frame may not know more), and tell(text),
// which hands `text` to `heard` through the message handler `handler`.
void watch(WebKitWebView* view, const char* handler, const char* body, Heard heard);

// The views among `sharers` that show the page at `top`; when none does,
// the first that shows a page of its origin, all a frame of another origin
// may tell.
std::vector<WebKitWebView*> pages_at(const content_sharers::Views& sharers, const std::string& top);

}  // namespace page_scripts

#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

// The views that share one content manager: a page and the windows it
// opened. A script message reaches the manager, not a view; this list says
// which views it may be about.
namespace content_sharers {

using Views = std::vector<WebKitWebView*>;

// Adds `view` to the list kept on its manager under `key`, and returns the
// list. `first` runs once per manager, when the list is made, to install the
// manager's script and message handler; the list stays valid for as long as
// the manager lives, and a view leaves it when it goes.
Views& join(WebKitWebView* view, const char* key,
            const std::function<void(WebKitUserContentManager*, Views*)>& first);

}  // namespace content_sharers

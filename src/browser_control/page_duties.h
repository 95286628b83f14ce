#pragma once

#include <webkit2/webkit2.h>

// What a browser does for a page that the engine leaves to its host.
namespace page_duties {

// For every view, tab or separate window.
void attach_to_view(WebKitWebView* view);

}  // namespace page_duties

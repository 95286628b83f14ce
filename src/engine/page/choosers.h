#pragma once

#include <webkit2/webkit2.h>

// The file and colour choosers a page's form opens, in Russian: the
// engine's own are titled in English, its Russian catalogue lacking them.
namespace choosers {

// For every view, after the page's duties.
void attach_to_view(WebKitWebView* view);

}  // namespace choosers

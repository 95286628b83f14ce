#pragma once

#include <webkit2/webkit2.h>

// Spell checking of what the user types into pages, in Russian and English.
namespace spelling {

// Readies the checker the first time the caret enters a text field in
// `view`: the dictionaries take a good part of a second to load, too long
// to spend at start-up on every run.
void attach_to_view(WebKitWebView* view);

}  // namespace spelling

#pragma once

#include <webkit2/webkit2.h>

#include <string>

// Addresses for other programs (mailto:, a chat's...): handed to the
// desktop once the user agrees, on a fresh click of theirs.
namespace other_programs {

// Whether the engine shows addresses of `scheme` by itself; any other goes
// to the desktop.
bool shown_by_engine(const std::string& scheme);

// True when `uri` is for another program and has been handed to the user's
// decision.
bool hand_to_desktop(WebKitWebView* view, const std::string& uri);

}  // namespace other_programs

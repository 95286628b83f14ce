#pragma once

#include <sigc++/signal.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

// Why a video or a sound of the page did not play, in a line for the user:
// the engine itself shows only a crossed-out box.
namespace media_errors {

// For every view. Each line goes out through the view's page record; a tab
// shows it on the status line, a page's own window in a bar over the page.
void attach_to_view(WebKitWebView* view);

// The Debian packages of codecs sites use that this system lacks.
std::vector<std::string> missing_codec_packages();

// The line for a media element's error `code` (as MediaError.code has it),
// or an empty text for a load the page gave up itself.
std::string status_line(int code, bool video, const std::vector<std::string>& missing_packages);

}  // namespace media_errors

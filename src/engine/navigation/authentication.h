#pragma once

#include <webkit2/webkit2.h>

// A site's request for a login or a client certificate, sent to the one
// that answers it; no login is ever kept.
namespace authentication {

void attach_to_view(WebKitWebView* view);

}  // namespace authentication

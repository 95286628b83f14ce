#pragma once

#include <webkit2/webkit2.h>

// A site's HTTP login asked of the user.
namespace login_request {

// Answers `request` from the login dialog over the view's window; the
// password goes to the engine for this request only and is never kept.
void ask(WebKitWebView* view, WebKitAuthenticationRequest* request);

}  // namespace login_request

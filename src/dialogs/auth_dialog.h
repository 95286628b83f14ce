#pragma once

#include <webkit2/webkit2.h>

// The Russian login dialog for a site that asks for HTTP authentication.
namespace auth_dialog {

// Answers `request` from a dialog over the view's window; the password goes
// to the engine for this request only and is never kept.
void ask(WebKitWebView* view, WebKitAuthenticationRequest* request);

}  // namespace auth_dialog

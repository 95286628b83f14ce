#pragma once

#include <webkit2/webkit2.h>

// A certificate the engine cannot trust: our warning page in its place,
// and the site let in for the run if the user goes on.
namespace tls_errors {

void attach_to_view(WebKitWebView* view);

}  // namespace tls_errors

/*
 * Both functions have empty bodies, so calling them leaves context and view unchanged.
 */
#include "browser_control/network_duties.h"

namespace network_duties {

void attach_to_context(WebKitWebContext*) {}

void attach_to_view(WebKitWebView*) {}

}  // namespace network_duties

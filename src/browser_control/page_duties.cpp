/*
 * The body is empty, so attaching leaves the view as it was.
 */
#include "browser_control/page_duties.h"

namespace page_duties {

void attach_to_view(WebKitWebView*) {}

}  // namespace page_duties

#pragma once

#include <webkit2/webkit2.h>

#include <string>

struct PageState;

// Failed loads shown as our pages saying why, in the tab's place of the
// page: no server, refused, a malformed address, a port the engine will
// not use, a site that wants a certificate.
namespace load_failures {

void attach_to_view(WebKitWebView* view);
void load_changed(PageState& state, WebKitLoadEvent event);

// Shows our page for the failed load of `address`, saying why it failed.
void show_load_error(WebKitWebView* view, const std::string& address, const GError* error);

}  // namespace load_failures

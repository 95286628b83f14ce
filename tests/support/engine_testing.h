#pragma once

// For tests only: what they need to reach behind a BrowserControl.
#include "browser_control/browser_control.h"

#include <webkit2/webkit2.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace browser_testing {

WebKitWebView* view_of(BrowserControl& control);

// Runs `script` in the view's page as the user's own action would and
// returns its result as text, or "<error: ...>" when it fails; pumps the
// loop while it waits.
std::string run_script(WebKitWebView* view, const std::string& script);

// Presses and releases mouse `button` at (x, y) of the view, as the user's
// hand would.
void click_at(WebKitWebView* view, int x, int y, unsigned button);
// Clicks the middle of the page's element `id` with the first button.
void click_element(WebKitWebView* view, const std::string& id);

// Sends the engine's requests through the HTTP proxy at `proxy`
// ("http://127.0.0.1:PORT"), all but those for 127.0.0.1 and localhost,
// which go straight on; an empty `proxy` sends everything straight again.
void use_proxy(const std::string& proxy);

// Web processes of this program; with a `thread_name`, only those that run a
// thread of that name.
std::vector<pid_t> web_processes_with_thread(const std::string& thread_name = {});

}  // namespace browser_testing

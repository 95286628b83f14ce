#include "engine/security/insecure_passwords.h"

#include "browser_control/connection_security.h"
#include "engine/windows/page_bars.h"
#include "engine/web_process/page_scripts.h"

#include <string>

namespace insecure_passwords {
namespace {

constexpr const char* handler = "talviraPasswordFocus";

// Reports "FRAME-ADDRESS TOP-ADDRESS" for the first password field of a
// document to get the focus.
constexpr const char* watch_script = R"JS(
  let told = false;
  document.addEventListener('focusin', function (event) {
    const field = event.target;
    if (told || !(field instanceof HTMLInputElement) || field.type !== 'password')
      return;
    told = true;
    tell(location.href + ' ' + top_address());
  }, true);
)JS";

void on_report(const std::string& report, const content_sharers::Views& sharers)
{
  const size_t space = report.find(' ');
  if (space == std::string::npos)
    return;
  const std::string frame = report.substr(0, space), top = report.substr(space + 1);
  // The field's own document decides: that is where the form sends from.
  if (lock_for(frame, false, 0, false, false) != ConnectionSecurity::Lock::insecure)
    return;
  // The page that holds the field.
  for (WebKitWebView* view : page_scripts::pages_at(sharers, top))
    page_bars::notice(view, notice_name, notice_text);
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  page_scripts::watch(view, handler, watch_script, on_report);
}

}  // namespace insecure_passwords

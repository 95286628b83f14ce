#pragma once

#include <webkit2/webkit2.h>

// Passwords over plain http: when a password field of a page that came
// over http from another machine gets the focus, the tab says, once per
// page and without blocking anything, that what is typed there goes out
// unencrypted.
namespace insecure_passwords {

constexpr const char* notice_name = "TalviraInsecurePassword";
constexpr const char* notice_text =
    "Соединение с сайтом не защищено: пароль, введённый на этой странице, будет отправлен "
    "незашифрованным, и его смогут прочитать по дороге.";

// For every view, tab or separate window.
void attach_to_view(WebKitWebView* view);

}  // namespace insecure_passwords

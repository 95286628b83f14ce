/*
 * Words the blocked-request count in Russian, the number formatted by locale.
 */
#include "browser_control/blocked_requests.h"

Glib::ustring blocked_requests_text(int count)
{
  return "Заблокировано запросов к рекламе и счётчикам: " + Glib::ustring::format(count);
}

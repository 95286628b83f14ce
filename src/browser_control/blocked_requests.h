#pragma once

#include <glibmm/ustring.h>

// What the tab's caption and the lock's popover say of the requests the
// content filters kept the page from making.
Glib::ustring blocked_requests_text(int count);

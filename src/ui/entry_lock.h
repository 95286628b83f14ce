#pragma once

#include <glibmm/ustring.h>

namespace Gtk {
class Entry;
}

namespace entry_lock {

// Puts the picture `picture` (a file of the image list's double-size
// folder) at the start of `entry`, with `words` as its tooltip and as the
// name a screen reader says; empty words take the lock away.
void show(Gtk::Entry& entry, const Glib::ustring& words, const char* picture);

}  // namespace entry_lock

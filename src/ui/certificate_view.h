#pragma once

#include <glibmm/ustring.h>

#include <cstdint>
#include <vector>

namespace Gtk {
class Window;
}

// A site's certificate shown in full, by gcr's certificate widget: names,
// dates, key, fingerprints, extensions.
namespace certificate_view {

using Der = std::vector<std::uint8_t>;

// Opens a window over `parent` showing `chain` (DER, the site's own
// certificate first, then those that issued it) for `host`. The window
// closes with its button; it holds no state of its own.
// Returns the window, for tests; it deletes itself when closed.
Gtk::Window* show(Gtk::Window& parent, const Glib::ustring& host, const std::vector<Der>& chain);

}  // namespace certificate_view

#pragma once

#include <glibmm/ustring.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Gtk {
class Window;
}

// A site's certificate shown in full, by gcr's certificate widget: names,
// dates, key, fingerprints, extensions.
namespace certificate_view {

using Der = std::vector<std::uint8_t>;

// Makes a window, not yet shown, over `parent` showing `chain` (DER, the
// site's own certificate first, then those that issued it) for `host`. It
// holds no state of its own. Its button, Escape and its close box all hide
// it; its owner then lets it go (a WindowKeeper does).
std::unique_ptr<Gtk::Window> make(Gtk::Window& parent, const Glib::ustring& host, const std::vector<Der>& chain);

}  // namespace certificate_view

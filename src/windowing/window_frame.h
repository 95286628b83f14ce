#pragma once

#include "windowing/geometry.h"

#include <gtkmm/window.h>

#include <functional>

// What a window manager draws around a window, as its _NET_FRAME_EXTENTS
// says. A window's Left, Top, Width and Height are its outer rectangle,
// frame included; with no window manager the frame is empty and the outer
// rectangle is the client area.
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
  int width() const { return left + right; }
  int height() const { return top + bottom; }
};

// The extents last reported for `window`; all zero when none were.
FrameExtents frame_extents(Gtk::Window& window);

// The frame's top-left corner on the screen and the outer size.
Rect outer_rect(Gtk::Window& window);

// Calls `changed` each time the window manager reports new extents for
// `window`; it does so once it manages the window, on mapping.
sigc::connection watch_frame_extents(Gtk::Window& window,
                                     std::function<void(const FrameExtents&)> changed);

// Gives `window` the outer rectangle `first` when it is first shown and an
// outer minimum size, client area and frame together; once the frame is
// known the client area is shrunk by it.
void place_outer(Gtk::Window& window, const Rect& first, int min_width, int min_height);

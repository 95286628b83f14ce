/*
 * Translates between a window's client area, which the toolkit sizes, and its outer rectangle with
 * the window manager's frame. Extents are read from an X property on the window; place_outer sets
 * the outer size first and corrects it when watch_frame_extents reports a frame.
 */
#include "windowing/window_frame.h"

#include "base/owned.h"
#include <gdk/gdk.h>

#include <algorithm>
#include <memory>

namespace {

GdkAtom extents_atom()
{
  return gdk_atom_intern_static_string("_NET_FRAME_EXTENTS");
}

}  // namespace

FrameExtents frame_extents(Gtk::Window& window)
{
  FrameExtents e;
  GdkWindow* gdk_window = window.get_window() ? window.get_window()->gobj() : nullptr;
  if (!gdk_window)
    return e;
  GdkAtom type;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (gdk_property_get(gdk_window, extents_atom(), gdk_atom_intern_static_string("CARDINAL"), 0, 16, FALSE,
                       &type, &format, &length, &data)) {
    const std::unique_ptr<guchar, owned::Free> held(data);
    // 32-bit items come as longs, as Xlib hands them out.
    if (format == 32 && length >= static_cast<gint>(4 * sizeof(long))) {
      const long* values = reinterpret_cast<const long*>(data);
      // The property's order is left, right, top, bottom, the same as the fields of FrameExtents.
      e = {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
           static_cast<int>(values[3])};
    }
  }
  return e;
}

Rect outer_rect(Gtk::Window& window)
{
  Rect r;
  // With the default north-west gravity this is the frame's corner.
  window.get_position(r.x, r.y);
  // This is the client area alone, so the frame is added below.
  window.get_size(r.width, r.height);
  const FrameExtents e = frame_extents(window);
  r.width += e.width();
  r.height += e.height();
  return r;
}

sigc::connection watch_frame_extents(Gtk::Window& window,
                                     std::function<void(const FrameExtents&)> changed)
{
  window.add_events(Gdk::PROPERTY_CHANGE_MASK);
  // For a window already realised, the mask is also set on its GDK window.
  if (auto shown = window.get_window())
    shown->set_events(shown->get_events() | Gdk::PROPERTY_CHANGE_MASK);
  return window.signal_property_notify_event().connect(
      [&window, changed](GdkEventProperty* event) {
        if (event->atom == extents_atom())
          changed(frame_extents(window));
        return false;
      },
      false);
}

void place_outer(Gtk::Window& window, const Rect& first, int min_width, int min_height)
{
  window.set_size_request(min_width, min_height);
  window.set_default_size(first.width, first.height);
  window.move(first.x, first.y);
  auto fitted = std::make_shared<bool>(false);
  watch_frame_extents(window, [&window, first, min_width, min_height, fitted](const FrameExtents& e) {
    // The size request counts client area: an outer minimum of 500 with 2 pixels of frame on
    // either side becomes 496. It is lowered before the resize below, which it would otherwise
    // hold at 500.
    window.set_size_request(std::max(1, min_width - e.width()), std::max(1, min_height - e.height()));
    // Later reports change the minimum alone, so a size the user has chosen since is kept. Empty
    // extents do not count as the fitting; a real frame may still follow.
    if (*fitted || (e.width() == 0 && e.height() == 0))
      return;
    // The frame is known only now, the window being mapped: the outer size
    // it asked for becomes client area plus frame.
    *fitted = true;
    window.resize(std::max(1, first.width - e.width()), std::max(1, first.height - e.height()));
    window.move(first.x, first.y);
  });
}

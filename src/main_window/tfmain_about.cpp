// The About command.
#include "about/tfoprigramme.h"
#include "main_window/tfmain.h"
#include "windowing/window_frame.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>

// Opens the dialog modally, passing this window's outer rectangle and the work area of the monitor
// it is on.
void TFMain::MOProgrammeClick()
{
  if (!FOPrigramme)
    return;
  auto display = get_display();
  Glib::RefPtr<Gdk::Monitor> monitor;
  // Null until the window is realized, so there is no monitor to look up yet.
  if (get_window())
    monitor = display->get_monitor_at_window(get_window());
  if (!monitor)
    monitor = display->get_primary_monitor();
  // A display may name no primary monitor, as under Wayland.
  if (!monitor)
    monitor = display->get_monitor(0);
  Gdk::Rectangle work;
  monitor->get_workarea(work);

  FOPrigramme->show_modal_over(outer_rect(*this),
                               {work.get_x(), work.get_y(), work.get_width(), work.get_height()});
}

// The About command.
#include "about/tfoprigramme.h"
#include "main_window/tfmain.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>

void TFMain::MOProgrammeClick()
{
  if (!FOPrigramme)
    return;
  Rect self;
  get_position(self.x, self.y);
  get_size(self.width, self.height);
  int width = 0, height = 0;
  FOPrigramme->get_size(width, height);

  auto display = get_display();
  Glib::RefPtr<Gdk::Monitor> monitor;
  if (get_window())
    monitor = display->get_monitor_at_window(get_window());
  if (!monitor)
    monitor = display->get_primary_monitor();
  if (!monitor)
    monitor = display->get_monitor(0);
  Gdk::Rectangle work;
  monitor->get_workarea(work);

  FOPrigramme->show_modal_at(
      centred_over(self, width, height, {work.get_x(), work.get_y(), work.get_width(), work.get_height()}));
}

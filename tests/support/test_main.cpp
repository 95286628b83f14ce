// One main for every test program: the toolkit on the test's X server, the
// program's resources and name, then the tests.
#include "app/error_box.h"
#include "engine/blocking/content_blocker.h"

#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cstdio>

extern "C" void talvira_register_resource();

int main(int argc, char** argv)
{
  testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display: run the tests through sealed-run.sh\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  talvira_register_resource();
  Glib::set_application_name("Тальвира");
  error_box::install();
  // No test depends on the lists the machine happens to have; those that
  // block give their own.
  content_blocker::use_lists({});
  return RUN_ALL_TESTS();
}

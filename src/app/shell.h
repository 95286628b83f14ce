#pragma once

// app/: start-up, the main loop, the error box, privileges given up.

#include <glibmm/ustring.h>

#include <functional>

class TFMain;

// Start-up, the main loop and shutdown. `started`, when given, runs once the
// windows are made, before the loop; `first_address`, when given, is loaded
// in the first tab in place of the home page (the benchmarks' page). The
// program itself passes nothing.
int run_program(const std::function<void(TFMain&)>& started = {}, const Glib::ustring& first_address = {});

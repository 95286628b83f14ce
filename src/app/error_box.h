#pragma once

// What escapes a handler or the start-up is shown in the program's error box,
// and the program goes on.
namespace error_box {

// Shows the exception being handled (call from a catch block).
void show_current_exception();

// For failures before the toolkit is up: one line on standard error.
void print_current_exception();

// Routes exceptions that escape signal handlers to show_current_exception().
void install();

}  // namespace error_box

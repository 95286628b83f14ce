#pragma once

#include <functional>
#include <memory>

class TFMain;

// Start-up, the main loop and shutdown. `open_first_page`, when given, runs
// right after the main window is made (the benchmarks load their page
// through it); the program itself passes nothing.
int run_program(const std::function<void(TFMain&)>& open_first_page = {});

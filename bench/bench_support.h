#pragma once

#include <chrono>
#include <functional>
#include <string>

// What the benchmark programs share: the commands the driver sends on
// standard input, the reports it reads on standard output, and a meter of
// the time the main loop spends working rather than waiting.
namespace bench {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start);

// Now on the clock the driver reads too (CLOCK_MONOTONIC), in seconds.
std::string monotonic_now();

// CPU time of the calling thread: on a machine others are loading, the
// share of a wall-clock figure that is ours.
double thread_cpu_ms();

// Resident memory of this process and the malloc heap in use, in KiB.
long resident_kib();
long heap_kib();

// One line "bench: <text>" on standard output, flushed at once.
void report(const std::string& text);

// Calls `on_command(word, rest)` for each line read from standard input.
void watch_commands(std::function<void(const std::string&, const std::string&)> on_command);

// Makes one blank tab through `make_tab` and reports what it cost: wall and
// CPU time of the call, the loop's CPU time over the 500 ms after, and the
// growth of resident memory and of the malloc heap meanwhile.
std::string blank_tab_report(const std::function<void()>& make_tab);

// Runs the main loop for `ms` and returns the CPU time its thread used
// meanwhile: the loop's own work, however loaded the machine is.
double busy_while_running(int ms);

}  // namespace bench

#pragma once

#include <string>

class TFMain;

// The address history at 100 000 entries: Enter on a new and on an existing
// address, and one keystroke that the box completes inline, each in
// main-loop time. Returns one report line for the driver.
namespace history_bench {

constexpr int entries = 100000;

std::string run(TFMain& window, const std::string& load_address);

}  // namespace history_bench

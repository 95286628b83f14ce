// Тальвира as the benchmark runs it: the program's own start-up (window,
// engine set-up, main loop), with the benchmark's page in the first tab in
// place of the home page, and commands from the driver on standard input.
// Further addresses open in tabs of their own before the loop runs, all
// loading at once, the way MiniBrowser opens the addresses it is given.
#include "bench_support.h"
#include "history_bench.h"

#include "app/shell.h"
#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void on_command(TFMain& window, const std::string& word, const std::string& argument)
{
  using namespace UMainBrowser;
  if (word == "tab") {
    window.MNewListClick();
    WebBrowsers[TabsCreated - 1]->Navigate(argument);
  } else if (word == "blank") {
    bench::report(bench::blank_tab_report([&] { window.MNewListClick(); }) + " views=" +
                  std::to_string(TabsCreated));
  } else if (word == "idle") {
    bench::report("idle busy_ms=" + std::to_string(bench::busy_while_running(500)));
  } else if (word == "history") {
    // argument: an address the loopback server answers, for the loads Enter starts.
    bench::report(history_bench::run(window, argument));
  } else if (word == "quit") {
    window.MExidClick();
  } else {
    bench::report("unknown " + word);
  }
}

}  // namespace

int main(int argc, char** argv)
{
  const std::string entered = bench::monotonic_now();
  if (argc < 2) {
    std::fprintf(stderr, "usage: talvira-bench URL [URL...]\n");
    return 2;
  }
  const std::string url = argv[1];
  const std::vector<std::string> more(argv + 2, argv + argc);
  return run_program(
      [&entered, &more](TFMain& window) {
        for (const auto& address : more) {
          window.MNewListClick();
          UMainBrowser::WebBrowsers[UMainBrowser::TabsCreated - 1]->Navigate(address);
        }
        bench::report("ready main=" + entered + " window=" + bench::monotonic_now());
        bench::watch_commands([&window](const std::string& word, const std::string& argument) {
          on_command(window, word, argument);
        });
      },
      url);
}

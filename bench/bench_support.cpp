/*
 * Measures time and memory around work on a GLib main loop and exchanges text lines with a driver.
 * Commands come through a watch on standard input, so they run only while the default main context
 * is iterated. A measurement started by a command iterates that context again from inside the
 * handler; GLib does not re-enter a source being dispatched, so the next command waits until the
 * current one returns.
 */
#include "bench_support.h"

#include <glib.h>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace bench {

double ms_since(Clock::time_point start)
{
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string monotonic_now()
{
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", t.tv_sec + t.tv_nsec / 1e9);
  return text;
}

double thread_cpu_ms()
{
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long resident_kib()
{
  long pages = 0, resident = 0;
  // The second field of statm counts resident pages: 2560 pages of 4096 bytes give 10240 KiB. If
  // the file can't be read or parsed, the result is 0.
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long heap_kib()
{
  return static_cast<long>(mallinfo2().uordblks / 1024);
}

void report(const std::string& text)
{
  std::cout << "bench: " << text << std::endl;
}

void watch_commands(std::function<void(const std::string&, const std::string&)> on_command)
{
  GIOChannel* in = g_io_channel_unix_new(0);
  // The watch outlives this call, so it gets its own copy of the callback on the heap.
  auto* handler = new std::function<void(const std::string&, const std::string&)>(std::move(on_command));
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                 [](GIOChannel* channel, GIOCondition, gpointer data) -> gboolean {
                   auto& call = *static_cast<std::function<void(const std::string&, const std::string&)>*>(data);
                   gchar* line = nullptr;
                   gsize length = 0;
                   const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
                   if (status != G_IO_STATUS_NORMAL) {
                     g_free(line);
                     // The driver went away: nothing more will come.
                     call("quit", "");
                     return G_SOURCE_REMOVE;
                   }
                   std::string text(line, length);
                   g_free(line);
                   while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                     text.pop_back();
                   // Only the first space splits: "tab a b" gives "tab" and "a b", while "idle"
                   // gives an empty argument.
                   const auto space = text.find(' ');
                   call(text.substr(0, space), space == std::string::npos ? "" : text.substr(space + 1));
                   return G_SOURCE_CONTINUE;
                 },
                 handler);
  g_io_channel_unref(in);
}

double busy_while_running(int ms)
{
  const double busy = thread_cpu_ms();
  bool done = false;
  g_timeout_add(ms, [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &done);
  // Blocks while no source is ready, so waiting costs hardly any CPU time. The timer writes to
  // `done` in this stack frame, so the loop must not be left before it has fired.
  while (!done)
    g_main_context_iteration(nullptr, TRUE);
  return thread_cpu_ms() - busy;
}

std::string blank_tab_report(const std::function<void()>& make_tab)
{
  const long rss = resident_kib();
  const long heap = heap_kib();
  const auto start = Clock::now();
  const double cpu = thread_cpu_ms();
  make_tab();
  const double handler = ms_since(start);
  const double handler_cpu = thread_cpu_ms() - cpu;
  const double settle = busy_while_running(500);
  // Memory is read after the settling loop, so growth during those 500 ms counts too.
  return "blank handler_ms=" + std::to_string(handler) + " handler_cpu_ms=" + std::to_string(handler_cpu) +
         " settle_busy_ms=" + std::to_string(settle) + " rss_kib=" + std::to_string(resident_kib() - rss) +
         " heap_kib=" + std::to_string(heap_kib() - heap);
}

}  // namespace bench

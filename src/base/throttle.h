#pragma once

#include <glib.h>

#include <functional>

// Runs an action at most once an interval however often it is asked for,
// and once more after the last ask, so that what it shows is never left
// behind.
class Throttle {
public:
  Throttle(unsigned interval_ms, std::function<void()> action);
  ~Throttle();
  Throttle(const Throttle&) = delete;
  Throttle& operator=(const Throttle&) = delete;

  // Runs the action now when the interval has passed since it last ran,
  // otherwise once it has.
  void ask();
  // Forgets an ask that has not run yet.
  void cancel();

private:
  void run();

  unsigned interval_ms_;
  std::function<void()> action_;
  gint64 last_run_us_ = 0;
  guint due_ = 0;
};

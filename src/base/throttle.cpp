/*
 * Rate-limits an action: an ask either runs it at once or arms a single timer that later asks
 * share.
 */
#include "base/throttle.h"

#include <utility>

Throttle::Throttle(unsigned interval_ms, std::function<void()> action)
    : interval_ms_(interval_ms), action_(std::move(action))
{
}

Throttle::~Throttle()
{
  cancel();
}

void Throttle::ask()
{
  if (due_)
    return;
  const gint64 since_us = g_get_monotonic_time() - last_run_us_;
  const gint64 interval_us = gint64(interval_ms_) * 1000;
  if (last_run_us_ == 0 || since_us >= interval_us) {
    run();
    return;
  }
  // Rounded up so it cannot fire early: at 100 ms, 30.5 ms after a run, 69 + 1 = 70.
  due_ = g_timeout_add(static_cast<guint>((interval_us - since_us) / 1000) + 1, [](gpointer self) -> gboolean {
    auto* throttle = static_cast<Throttle*>(self);
    // Cleared first, so an ask from inside the action can arm a new timer.
    throttle->due_ = 0;
    throttle->run();
    return G_SOURCE_REMOVE;
  }, this);
}

void Throttle::cancel()
{
  if (due_) {
    g_source_remove(due_);
    due_ = 0;
  }
}

void Throttle::run()
{
  last_run_us_ = g_get_monotonic_time();
  action_();
}

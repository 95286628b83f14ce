// The sites' pages held back at the first start until there are filters
// for them, as in uBlock Origin, but not for long.
#include "engine/blocking/blocker.h"

#include <utility>

namespace content_blocker {

namespace {

// The system's lists compile in some 10 s on two busy cores.
constexpr unsigned longest_hold_s = 30;

}  // namespace

void stop_holding()
{
  Blocker& b = blocker();
  b.holding = false;
  if (b.hold_timer)
    g_source_remove(b.hold_timer);
  b.hold_timer = 0;
  for (const auto& decision : std::exchange(b.held, {}))
    webkit_policy_decision_use(decision.get());
}

void start_holding()
{
  Blocker& b = blocker();
  if (b.holding)
    return;
  b.holding = true;
  b.hold_timer = g_timeout_add_seconds(longest_hold_s, [](gpointer) -> gboolean {
    blocker().hold_timer = 0;
    stop_holding();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

bool hold(WebKitPolicyDecision* decision, const std::string& uri)
{
  Blocker& b = blocker();
  if (!b.holding || !is_site(uri))
    return false;
  b.held.emplace_back(WEBKIT_POLICY_DECISION(g_object_ref(decision)));
  return true;
}

}  // namespace content_blocker

#include "app/field_assist/field_assist_timers.h"

#include <algorithm>
#include <array>

namespace qm::app {

namespace {

bool take(std::optional<Moment>& timer, Moment now) {
  if (!timer || *timer > now) return false;
  timer.reset();
  return true;
}

}  // namespace

std::optional<Moment> earliest_timer(const FieldAssistTimers& t) {
  std::optional<Moment> earliest;
  for (const std::optional<Moment>* timer :
       std::array{&t.reload_at, &t.reload_refresh_at, &t.offer_expires_at, &t.offer_poll_at, &t.pick_expires_at,
                  &t.pick_result_expires_at, &t.sweep_at, &t.trigger_recheck_at})
    if (*timer && (!earliest || **timer < *earliest)) earliest = **timer;
  return earliest;
}

FiredTimers take_due_timers(FieldAssistTimers& t, Moment now) {
  FiredTimers fired;
  const bool reload = take(t.reload_at, now);
  const bool refresh = take(t.reload_refresh_at, now);
  fired.reload = reload || refresh;
  if (take(t.offer_expires_at, now)) {
    fired.offer_expires = true;
    fired.offer_expires_generation = t.offer_expires_generation;
  }
  fired.offer_poll = take(t.offer_poll_at, now);
  fired.pick_expires = take(t.pick_expires_at, now);
  fired.trigger_recheck = take(t.trigger_recheck_at, now);
  fired.pick_result_expires = take(t.pick_result_expires_at, now);
  return fired;
}

}  // namespace qm::app

#include "app/sync/sync_run.h"

#include "app/state/app_state.h"
#include "app/sync/sync_view.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"

namespace qm::app {

TimeMs SyncRun::now() const {
  if (state && state->clock) return state->clock->now_ms();
  return system_now_ms();
}

OfferLimits SyncRun::offer_limits() const { return offer_limits_now(parts->settings(), *parts->policy); }

void SyncRun::emit_sync_changed() const {
  auto held = lan.lock();
  if (!held || !parts->shell) return;
  app::emit_sync_changed(*parts->shell, *held, parts->settings(), *parts->policy);
}

}  // namespace qm::app

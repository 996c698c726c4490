#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/sync/sync_command_state.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "core/settings/app_settings.h"

namespace qm::app {

namespace {

// Resuming: the start in a task of its own, whose end sends "sync:changed"; nothing while sync
// runs. Without a start (the program has no network for sync yet) the skip is logged.
void resume_sync(const std::shared_ptr<SyncLan>& lan) {
  {
    std::lock_guard lock(lan->running_lock);
    if (lan->running) return;
  }
  const std::shared_ptr<SyncServiceParts> parts = lan->service_parts;
  if (!parts || !parts->runtime) {
    sync_lan_log().info("starting sync skipped: sync is not built yet");
    return;
  }
  if (!spawn_sync_start(lan, parts)) sync_lan_log().warn("sync could not start: the program is exiting");
}

}  // namespace

CommandResult sync_set_paused(Call& call) {
  QM_ASSIGN_OR_RETURN(const bool paused, call.required<bool>("paused"));
  QM_ASSIGN_OR_RETURN(const SyncCommandState state, sync_command_state(call));
  QM_TRY(save_sync_setting(call, state, [] { return std::nullopt; },
                           [&](AppSettings& settings) { settings.sync_paused = paused; }));
  if (paused) {
    stop_sync(*state.lan);
  } else {
    resume_sync(state.lan);
  }
  return changed_view(call, state);
}

}  // namespace qm::app

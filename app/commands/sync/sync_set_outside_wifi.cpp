#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/settings/settings_payload.h"
#include "app/commands/sync/sync_command_state.h"
#include "app/settings/settings_record.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/sync/restart_sync_node.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_view.h"
#include "app/sync/wake_ring.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_error.h"
#include "core/settings/settings_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

log::Logger& sync_commands_log() { return log::get("quillmere_lib::commands::sync"); }

std::expected<void, std::string> store_outside_wifi(SettingsStore& store, bool on) {
  AppSettings settings = store.current_settings();
  settings.sync_outside_wifi = on;
  if (auto stored = store.store_settings(std::move(settings)); !stored)
    return std::unexpected(settings_error_text(std::move(stored.error())));
  return {};
}

}  // namespace

CommandTask sync_set_outside_wifi(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const bool on, call.required<bool>("on"));
  QM_CO_ASSIGN_OR_RETURN(const SyncCommandState sync, sync_command_state(call));
  const PolicyReader& policy = *sync.policy;
  if (policy.policy_flag(PolicyValueName::kDisableSync) == true) co_return std::unexpected("syncUnavailable");
  if (policy.policy_flag(PolicyValueName::kDisableRelay) == true) co_return std::unexpected("outsideWifiManaged");
  if (!sync.app->settings) co_return std::unexpected("the settings are not open");
  SettingsStore& store = *sync.app->settings;
  const bool previous = store.current_settings().sync_outside_wifi;
  QM_CO_TRY(store_outside_wifi(store, on));
  Shell& shell = call.app();
  const std::shared_ptr<SettingsApplyRecord> apply = shell.state().find<SettingsApplyRecord>();
  emit_settings_changed(shell, *sync.app, apply.get());

  const std::shared_ptr<WakeRing> ring = shell.state().find<WakeRing>();
  auto restarted = co_await restart_sync_node(sync.lan, sync.parts, ring);
  if (restarted) co_return changed_view(call, sync);

  sync_commands_log().warn("sync: the network could not be changed: {}", restarted.error());
  // The old value back, and the node with it; a value that cannot be put back stays as stored.
  if (store_outside_wifi(store, previous)) {
    emit_settings_changed(shell, *sync.app, apply.get());
    (void)co_await restart_sync_node(sync.lan, sync.parts, ring);
  }
  emit_sync_changed(shell, *sync.lan, sync.settings(), policy);
  co_return std::unexpected("networkChangeFailed");
}

}  // namespace qm::app

#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/settings/settings_payload.h"
#include "app/settings/settings_record.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/sync/receive_folders.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_view.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"

namespace qm::app {

std::expected<void, std::string> store_receive_folder(Call& call, const SyncCall& sync, FolderKind kind,
                                                      std::optional<std::string> folder) {
  QM_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, call.state<AppState>());
  if (!state->settings) return std::unexpected(std::string("the settings are not open"));
  QM_TRY(set_receive_folder(*state->settings, *sync.parts->policy, kind, std::move(folder)));
  emit_settings_changed(call.app(), *state, call.app().state().find<SettingsApplyRecord>().get());
  return {};
}

CommandResult changed_sync_view(Call& call, const SyncCall& sync) {
  const AppSettings settings = sync.parts->settings();
  emit_sync_changed(call.app(), *sync.lan, settings, *sync.parts->policy);
  return sync_view_json(build_sync_view(*sync.lan, settings, *sync.parts->policy));
}

CommandResult sync_clear_receive_folder(Call& call) {
  QM_ASSIGN_OR_RETURN(const FolderKind kind, call.required("kind", parse_folder_kind));
  QM_ASSIGN_OR_RETURN(const SyncCall sync, sync_call_of(call));
  QM_TRY(store_receive_folder(call, sync, kind, std::nullopt));
  return changed_sync_view(call, sync);
}

}  // namespace qm::app

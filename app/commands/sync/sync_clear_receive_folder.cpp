#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/settings/settings_payload.h"
#include "app/commands/sync/sync_command_state.h"
#include "app/settings/settings_record.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/sync/receive_folders.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"

namespace qm::app {

std::expected<void, std::string> store_receive_folder(const Call& call, const SyncCommandState& state, FolderKind kind,
                                                      std::optional<std::string> folder) {
  if (!state.app->settings) return std::unexpected(std::string("the settings are not open"));
  QM_ASSIGN_OR_RETURN(const AppSettings saved, set_receive_folder(*state.app->settings, *state.policy, kind, std::move(folder)));
  put_running_receive_folders(*state.lan, saved, *state.policy);
  emit_settings_changed(call.app(), *state.app, call.app().state().find<SettingsApplyRecord>().get());
  return {};
}

CommandResult sync_clear_receive_folder(Call& call) {
  QM_ASSIGN_OR_RETURN(const FolderKind kind, call.required("kind", parse_folder_kind));
  QM_ASSIGN_OR_RETURN(const SyncCommandState state, sync_command_state(call));
  QM_TRY(store_receive_folder(call, state, kind, std::nullopt));
  return changed_view(call, state);
}

}  // namespace qm::app

#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/sync/sync_command_state.h"
#include "app/sync/sync_view.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"

namespace qm::app {

CommandResult sync_set_hidden_clips(Call& call) {
  static constexpr std::string_view kLabel = "sending hidden clips";
  QM_ASSIGN_OR_RETURN(const bool on, call.required<bool>("on"));
  QM_ASSIGN_OR_RETURN(const SyncCommandState state, sync_command_state(call));
  // The policy holds the setting whether it says on or off.
  auto refusal = [&]() -> std::optional<std::string> {
    if (state.policy->policy_is_set(PolicyValueName::kSyncHiddenClips)) return managed_by_organization(kLabel);
    return std::nullopt;
  };
  QM_TRY(save_sync_setting(call, state, refusal, [&](AppSettings& settings) { settings.sync_hidden_clips = on; }));
  refresh_offer_limits(call.app(), *state.lan, state.settings(), *state.policy);
  return changed_view(call, state);
}

}  // namespace qm::app

#include "app/commands/sync/sync_commands.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/commands/sync/sync_command_state.h"
#include "app/sync/sync_view.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"

namespace qm::app {

CommandResult sync_set_history_days(Call& call) {
  static constexpr std::string_view kLabel = "the history of a phone";
  QM_ASSIGN_OR_RETURN(const std::uint32_t days, call.required<std::uint32_t>("days"));
  QM_ASSIGN_OR_RETURN(const SyncCommandState state, sync_command_state(call));
  auto refusal = [&]() -> std::optional<std::string> {
    // A policy of 0 sets nothing; any other number holds whatever is asked, a choice or not.
    if (state.policy->policy_number(PolicyValueName::kSyncHistoryDays).value_or(0) != 0)
      return managed_by_organization(kLabel);
    if (std::ranges::find(kHistoryDayChoices, days) == std::end(kHistoryDayChoices)) return not_one_of_the_choices(kLabel);
    return std::nullopt;
  };
  QM_TRY(save_sync_setting(call, state, refusal, [&](AppSettings& settings) { settings.sync_history_days = days; }));
  refresh_offer_limits(call.app(), *state.lan, state.settings(), *state.policy);
  return changed_view(call, state);
}

}  // namespace qm::app

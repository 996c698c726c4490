#include "core/sync/sync_start.h"

#include <array>

#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"

namespace qm {

std::uint32_t nearest_history_choice(std::uint32_t days) {
  constexpr std::array<std::uint32_t, 5> kWindows = {1, 3, 7, 14, 30};
  std::uint32_t best = kWindows[0];
  for (const std::uint32_t window : kWindows) {
    const std::uint64_t distance = window > days ? window - days : days - window;
    const std::uint64_t best_distance = best > days ? best - days : days - best;
    if (distance <= best_distance) best = window;  // ascending, so a tie keeps the larger
  }
  return best;
}

SyncStartRecord sync_start_record(const AppSettings& settings, const PolicyReader& policy,
                                  std::string_view relay_address) {
  SyncStartRecord out;
  if (policy.policy_flag(PolicyValueName::kDisableRelay) != true && settings.sync_outside_wifi)
    out.relay_address = std::string(relay_address);
  const std::optional<std::uint32_t> policy_days = policy.policy_number(PolicyValueName::kSyncHistoryDays);
  out.share.history_days = nearest_history_choice(policy_days && *policy_days != 0 ? *policy_days : settings.sync_history_days);
  out.share.saved_only = policy.policy_flag(PolicyValueName::kSyncSavedOnly).value_or(settings.sync_saved_only);
  out.share.hidden_clips = policy.policy_flag(PolicyValueName::kSyncHiddenClips).value_or(settings.sync_hidden_clips);
  out.share.retention_days = policy.policy_max_retention_days();
  out.start = policy.policy_flag(PolicyValueName::kDisableSync) != true && !settings.sync_paused;
  return out;
}

}  // namespace qm

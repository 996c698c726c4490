// CaptureHost's history retention: the limits of the settings and the group policy.
#include "core/capture/capture_host.h"

#include "base/expected_macros.h"
#include "core/crypto/blob_files.h"
#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"
#include "core/store/clip_store.h"

namespace qm {
namespace {

constexpr TimeMs kMsPerMinute = 60'000;
constexpr TimeMs kMsPerDay = 86'400'000;

}  // namespace

PruneRule CaptureHost::retention_cutoff(std::uint32_t max_clips,
                                        std::optional<std::uint32_t> delete_after_minutes) const {
  const TimeMs now = parts_.clock->now_ms();
  PruneRule rule{.keep_newest = max_clips};
  if (delete_after_minutes) rule.unsaved_before = now - static_cast<TimeMs>(*delete_after_minutes) * kMsPerMinute;
  const auto days = parts_.policy ? parts_.policy->policy_max_retention_days() : std::nullopt;
  // A limit reaching before the first representable time removes nothing, so it counts as none.
  if (days && now - kEarliestTime > static_cast<TimeMs>(*days) * kMsPerDay)
    rule.all_before = now - static_cast<TimeMs>(*days) * kMsPerDay;
  return rule;
}

std::expected<std::uint64_t, StoreError> CaptureHost::apply_retention(std::uint32_t max_clips) {
  const AppSettings settings = parts_.settings->current_settings();
  QM_ASSIGN_OR_RETURN(const std::vector<Clip> removed,
                      parts_.store->prune(retention_cutoff(max_clips, settings.delete_after_minutes)));
  for (const Clip& clip : removed) {
    if (clip.blob_path) remove_blob_logged(*clip.blob_path);
  }
  if (!removed.empty()) {
    std::vector<Id> ids;
    ids.reserve(removed.size());
    for (const Clip& clip : removed) ids.push_back(clip.id);
    pruned_id_listeners_.notify(ids);
    pruned_clip_listeners_.notify(removed);
  }
  return removed.size();
}

std::expected<std::uint64_t, StoreError> CaptureHost::apply_retention_from_settings() {
  return apply_retention(parts_.settings->current_settings().max_clips);
}

}  // namespace qm

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct AppSettings;
class PolicyReader;

// What this desktop shares with its devices, from the settings and group policy.
struct ShareSettings {
  std::optional<std::uint32_t> retention_days;  // a ceiling on the age of everything offered
  std::uint32_t history_days = 7;               // 1, 3, 7, 14 or 30
  bool saved_only = false;
  bool hidden_clips = true;
  friend bool operator==(const ShareSettings&, const ShareSettings&) = default;
};
// The service's note of the limits last in force, so that a change is noticed.
using OfferLimits = ShareSettings;

// What sync starts with, from the settings and group policy: the relay (when it may be used),
// the days of recent history offered to peers, which clips are offered, the retention cap, and
// whether the sync task starts at all.
struct SyncStartRecord {
  std::optional<std::string> relay_address;
  ShareSettings share;
  bool start = true;
  friend bool operator==(const SyncStartRecord&, const SyncStartRecord&) = default;
};

// The offered history windows: 1, 3, 7, 14 or 30 days, the nearest to `days`; on a tie the
// larger.
std::uint32_t nearest_history_choice(std::uint32_t days);

// The record: the relay unless the policy switches it off or the setting keeps sync on the local
// network; policy values over the settings where they are set (a history policy of 0 counts as
// unset); no start while policy disables sync or the user paused it.
SyncStartRecord sync_start_record(const AppSettings& settings, const PolicyReader& policy,
                                  std::string_view relay_address);

}  // namespace qm

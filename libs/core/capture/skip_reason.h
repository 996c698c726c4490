#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Why a clipboard change is not stored (or, for a kept masked clip, what masked it). The numbers
// are stable: other parts of the program compare them; an absent reason counts as 12.
enum class SkipReason : std::uint8_t {
  OwnWrite = 0,
  Empty = 1,
  Unsupported = 2,
  ViewerIgnore = 3,
  ExcludeFromMonitor = 4,
  Concealed = 5,
  HistoryOptOut = 6,
  CloudOptOut = 7,
  ExcludedApp = 8,
  ExcludedSite = 9,
  RuleMatch = 10,
  TooLarge = 11,
};
inline constexpr std::uint8_t kNoSkipReason = 12;

std::string_view skip_reason_name(SkipReason reason);
// The reason's number, 12 for none.
std::uint8_t skip_reason_code(std::optional<SkipReason> reason);
// The optional debug form of log lines: "Some(OwnWrite)", or "None".
std::string skip_reason_debug(std::optional<SkipReason> reason);

}  // namespace qm

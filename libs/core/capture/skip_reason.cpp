#include "core/capture/skip_reason.h"

#include <array>

namespace qm {
namespace {

constexpr std::array<std::string_view, 12> kSkipReasonNames = {
    "OwnWrite",      "Empty",       "Unsupported",  "ViewerIgnore", "ExcludeFromMonitor", "Concealed",
    "HistoryOptOut", "CloudOptOut", "ExcludedApp", "ExcludedSite", "RuleMatch",          "TooLarge",
};

}  // namespace

std::string_view skip_reason_name(SkipReason reason) { return kSkipReasonNames.at(static_cast<std::size_t>(reason)); }

std::uint8_t skip_reason_code(std::optional<SkipReason> reason) {
  return reason ? static_cast<std::uint8_t>(*reason) : kNoSkipReason;
}

std::string skip_reason_debug(std::optional<SkipReason> reason) {
  if (!reason) return "None";
  return "Some(" + std::string(skip_reason_name(*reason)) + ")";
}

}  // namespace qm

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json_fwd.h"

namespace qm::app {

struct AppState;
struct BridgeRecord;

enum class FindingKind : std::uint8_t {
  kPolicy,
  kSwitchedOff,
  kHostMissing,
  kRepaired,
  kListening,
  kNotListening,
  kRegistered,
  kNotRegistered,
  kConnected,
  kNotConnected,
};

// One line of the check's answer.
struct Finding {
  FindingKind finding = FindingKind::kPolicy;
  std::optional<std::string> browser;   // the row's name; none for the whole system
  std::optional<std::uint32_t> profiles;  // only on kConnected
  std::optional<std::string> version;     // only on kConnected
  bool operator==(const Finding&) const = default;
};

bool finding_ok(FindingKind kind);
// {"finding","ok","browser","profiles","version"}, absent values as null.
json::Json finding_json(const Finding& finding);

// The check: "the app's own path cannot be read" when there is no registration record.
std::expected<std::vector<Finding>, std::string> check_browsers(const AppState& state, BridgeRecord* bridge);

}  // namespace qm::app

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/store/clips/clip_sources.h"
#include "core/view/view_rows.h"

namespace qm::app {

struct AppState;

// The programs a picker offers before any installed one: those with a visible window, in the
// system's window order, and those clips came from lately.
struct OfferedPrograms {
  std::vector<OpenProgram> open;
  std::vector<std::optional<std::string>> open_paths;  // each open program's executable, when known
  std::vector<std::uint64_t> open_windows;              // each open program's window
  std::vector<RecentSourceApp> recent;
};

// How many recent source programs the pickers offer.
inline constexpr std::uint64_t kRecentSourcePrograms = 30;

// Reads both afresh; the store's error text when the recent programs cannot be read.
std::expected<OfferedPrograms, std::string> read_offered_programs(const AppState& app);

}  // namespace qm::app

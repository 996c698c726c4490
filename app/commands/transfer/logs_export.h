#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/json/json_fwd.h"

namespace qm::app {

class Shell;
struct AppState;

enum class LogExportStatus : std::uint8_t { Exported, Canceled, Nothing };

// {"status":"exported","files":N}, {"status":"canceled"} or {"status":"nothing"}.
struct LogExportOutcome {
  LogExportStatus status = LogExportStatus::Nothing;
  std::uint64_t files = 0;
  bool operator==(const LogExportOutcome&) const = default;
};
json::Json log_export_outcome_json(const LogExportOutcome& outcome);

// "Quillmere-log-2025-03-01.zip", or "Quillmere-Protokoll-…" in German, on the local date of `now`.
std::string log_archive_name(bool english, TimeMs now);

// The newest log text of `data_dir`'s "logs" folder that fits in 1 MiB, as a ZIP archive saved
// where the user says in the save dialog owned by `owner`. No dialog when there is no log yet.
// Blocks on the user: blocking pool only.
std::expected<LogExportOutcome, std::string> logs_export_task(const AppState& state, Shell& shell,
                                                              const std::filesystem::path& data_dir,
                                                              std::optional<std::uint64_t> owner);

}  // namespace qm::app

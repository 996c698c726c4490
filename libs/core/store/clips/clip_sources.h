#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/store_error.h"
namespace qm {

class ClipDatabase;

// A program the user copied from lately, for the program pickers.
struct RecentSourceApp {
  std::string name;                // never empty
  std::optional<std::string> exe;  // the newest path recorded for that program name
  bool operator==(const RecentSourceApp&) const = default;
};

// One of the newest clips, reduced to where it came from.
struct ClipSource {
  std::optional<std::string> app;
  std::optional<std::string> exe;
  std::optional<std::string> site;  // decrypted
  TimeMs created_at = 0;            // 1970 when the stored time is out of range
  bool operator==(const ClipSource&) const = default;
};

std::expected<std::vector<RecentSourceApp>, StoreError> recent_source_apps(ClipDatabase& store, std::uint64_t limit);

std::expected<std::vector<ClipSource>, StoreError> recent_clip_sources(ClipDatabase& store, std::uint64_t limit);

}  // namespace qm

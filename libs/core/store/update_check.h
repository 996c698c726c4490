#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "base/clock.h"
#include "base/store_error.h"

namespace qm {

class ClipDatabase;

// The one row of the table `update_check`: when the last update check succeeded and the latest
// time a start has seen, in milliseconds since 1970 (either may be NULL in a damaged file).
struct UpdateCheckRow {
  std::optional<std::int64_t> last_success_ms;
  std::optional<std::int64_t> latest_seen_ms;
  bool operator==(const UpdateCheckRow&) const = default;
};

// The row with id 1, none when there is none; under the store lock.
std::expected<std::optional<UpdateCheckRow>, StoreError> read_update_check(ClipDatabase& store);

// Inserts or replaces the row with both times; under the store lock.
std::expected<void, StoreError> record_update_check(ClipDatabase& store, TimeMs last_success_ms, TimeMs latest_seen_ms);

}  // namespace qm

#pragma once

#include <cstdint>
#include <expected>

#include "base/store_error.h"

namespace qm {

class Connection;

// The schema version this build reads and writes; the migration steps reach it.
inline constexpr std::int64_t kSchemaVersion = 21;

// Column 0 of "PRAGMA user_version".
std::expected<std::int64_t, StoreError> read_schema_version(Connection& db);

// The one-row table of the update check (id 1, last_success_ms, latest_seen_ms). Created on
// every open when missing, so version-21 files gain it; it does not change the user version.
std::expected<void, StoreError> ensure_update_check_table(Connection& db);
// The indexes of the start's sweeps (the payload files, the received files); when missing.
std::expected<void, StoreError> ensure_start_indexes(Connection& db);
// The assignments' generation: a counter that every change of an assignment row, and every
// change of the time of a clip that has one, raises in the changing statement's transaction,
// with a random tag of the file. A listing read at the same tag and counter is still current.
std::expected<void, StoreError> ensure_assignment_generation(Connection& db);

}  // namespace qm

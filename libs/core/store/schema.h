#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "base/store_error.h"

namespace qm {

class Connection;

inline constexpr std::int64_t kSchemaVersion = 21;

// One migration step: the batch that brings a database from `version - 1` to `version`.
struct MigrationStep {
  std::int64_t version;
  std::string_view batch;
};

// Every step from version 1 to 21, ascending.
std::span<const MigrationStep> migration_steps();

// Column 0 of "PRAGMA user_version".
std::expected<std::int64_t, StoreError> read_schema_version(Connection& db);

// Runs, in one transaction, every step above `from` and sets the user version to 21. Any
// failure rolls the whole migration back; the database keeps its old version and content.
std::expected<void, StoreError> migrate_schema(Connection& db, std::int64_t from);

// The one-row table of the update check (id 1, last_success_ms, latest_seen_ms). Created on
// every open when missing, so version-21 files gain it; it does not change the user version.
std::expected<void, StoreError> ensure_update_check_table(Connection& db);

}  // namespace qm

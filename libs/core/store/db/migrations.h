#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "base/store_error.h"

namespace qm {

class Connection;

// One migration step: the batch that brings a database from `version - 1` to `version`.
struct MigrationStep {
  std::int64_t version;
  std::string_view batch;
};

// Every step from version 1 to 21, ascending.
std::span<const MigrationStep> migration_steps();

// Runs, in one transaction, every step above `from` and sets the user version to 21. Any
// failure rolls the whole migration back; the database keeps its old version and content.
std::expected<void, StoreError> migrate_schema(Connection& db, std::int64_t from);

}  // namespace qm

#pragma once

#include <expected>
#include <filesystem>

#include "base/store_error.h"

namespace qm {

class ClipDatabase;
class Connection;

// The search table and its short-word index outlive a run as one file beside the database,
// sealed under the master key like every clip text. The database keeps a generation (a tag and
// a counter) that its own triggers move in the same transaction as any change of a clip's
// searchable columns, whoever makes it; the snapshot holds the generation it was taken at and
// is loaded only while the database still has it. Anything else (a crash after a change, a file
// cut short or changed, a snapshot of another data folder or another build) rebuilds the table.

// The snapshot's file name in the data folder.
inline constexpr const char* kSearchSnapshotName = "search-index.sealed";

// Creates the generation's table and its triggers when missing (the schema version stays: an
// older program still opens the file, and its changes move the generation too).
std::expected<void, StoreError> ensure_search_generation(Connection& db);

// Marks the store's table complete, noting the connection's data version: the snapshot is
// written only while no other connection has changed the database since.
std::expected<void, StoreError> note_search_table_complete(Connection& db);

// Writes the snapshot of a complete table to `file` (through "<file>.tmp" and a rename), after
// giving the database a new tag so that no copy of it taken before matches. Gives false, writing
// nothing, while the table is not complete; a table that has come to hold far more rows than
// there are clips (deleted clips keep their rows) is not kept, so the next start rebuilds it.
std::expected<bool, StoreError> write_search_snapshot(ClipDatabase& store, const std::filesystem::path& file);

// Loads the snapshot into the store's table when it matches the database; the table is complete
// afterwards. Gives false, leaving the table as it was, when the file is missing, cannot be
// opened or read, or was taken at another generation; the reason is logged.
std::expected<bool, StoreError> load_search_snapshot(ClipDatabase& store, const std::filesystem::path& file);

}  // namespace qm

#include "core/store/db/clip_database.h"

#include "core/store/db/query.h"
#include "core/store/db/search_scan.h"

namespace qm {

ClipDatabase::ClipDatabase(Connection db, std::shared_ptr<const ContentCipher> cipher,
                           std::shared_ptr<const Clock> clock, std::filesystem::path database_path)
    : cipher_(std::move(cipher)),
      clock_(std::move(clock)),
      database_path_(std::move(database_path)),
      db_(std::move(db)) {
  // Registering a function fails only when SQLite is out of memory; a search that needs it then
  // fails with SQLite's own "no such function".
  (void)register_search_scan(db_, *cipher_);
}

const std::filesystem::path& ClipDatabase::database_path() const { return database_path_; }

ClipDatabase::Locked ClipDatabase::lock() { return Locked(std::unique_lock(mutex_), db_, *cipher_, *clock_); }

std::expected<bool, StoreError> clip_exists(Connection& db, std::string_view id_text) {
  return has_row(db, "SELECT 1 FROM clips WHERE id = ?", {SqlValue::text(std::string(id_text))});
}

}  // namespace qm

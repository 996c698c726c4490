#include "core/store/clip_change.h"

#include "core/store/search_table.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/statement_run.h"

namespace qm {

std::expected<bool, StoreError> change_clip(SqliteClipStore& store, std::string_view sql, SqlValues values,
                                            const std::string& clip_id_text) {
  auto locked = store.lock();
  Connection& db = locked.db();
  auto tx = Transaction::begin(db);
  if (!tx) return std::unexpected(tx.error());
  auto changed = run_changes(db, sql, values);
  if (!changed) return std::unexpected(changed.error());
  if (*changed > 0)
    if (auto refreshed = refresh_search_row(db, locked.cipher(), clip_id_text); !refreshed)
      return std::unexpected(refreshed.error());
  if (auto done = tx->commit(); !done) return std::unexpected(done.error());
  return *changed > 0;
}

}  // namespace qm

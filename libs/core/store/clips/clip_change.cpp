#include "core/store/clips/clip_change.h"

#include "base/expected_macros.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/search_table.h"
#include "core/store/db/transaction.h"

namespace qm {

std::expected<bool, StoreError> change_clip(ClipDatabase& store, std::string_view sql, SqlValues values,
                                            const std::string& clip_id_text) {
  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto changed, run_changes(db, sql, values));
  if (changed > 0) QM_TRY(refresh_search_row(db, locked.cipher(), clip_id_text));
  QM_TRY(tx.commit());
  return changed > 0;
}

}  // namespace qm

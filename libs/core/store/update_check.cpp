#include "core/store/update_check.h"

#include <string_view>

#include "base/expected_macros.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/query.h"

namespace qm {

namespace {

constexpr std::string_view kReadUpdateCheck = "SELECT last_success_ms, latest_seen_ms FROM update_check WHERE id = 1 LIMIT 1";
constexpr std::string_view kRecordUpdateCheck =
    "INSERT OR REPLACE INTO update_check (id, last_success_ms, latest_seen_ms) VALUES (1, ?1, ?2)";

}  // namespace

std::expected<std::optional<UpdateCheckRow>, StoreError> read_update_check(ClipDatabase& store) {
  auto locked = store.lock();
  return query_one(locked.db(), kReadUpdateCheck, {}, [](const Statement& row) -> std::expected<UpdateCheckRow, StoreError> {
    QM_ASSIGN_OR_RETURN(auto last_success, row.opt_integer(0));
    QM_ASSIGN_OR_RETURN(auto latest_seen, row.opt_integer(1));
    return UpdateCheckRow{last_success, latest_seen};
  });
}

std::expected<void, StoreError> record_update_check(ClipDatabase& store, TimeMs last_success_ms, TimeMs latest_seen_ms) {
  auto locked = store.lock();
  QM_TRY(run_changes(locked.db(), kRecordUpdateCheck, {SqlValue::integer(last_success_ms), SqlValue::integer(latest_seen_ms)}));
  return {};
}

}  // namespace qm

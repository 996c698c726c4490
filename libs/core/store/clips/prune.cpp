#include "core/store/clips/prune.h"

#include <string>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "core/store/clips/clip_columns.h"
#include "core/store/clips/delete_clips.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/query.h"

namespace qm {

namespace {

constexpr std::string_view kCountPrunablePattern = "SELECT COUNT(*) FROM clips WHERE ";
constexpr std::string_view kPrunePattern = "DELETE FROM clips WHERE {} RETURNING {}, rowid";

SqlValues integer_values(const std::vector<std::int64_t>& params) {
  SqlValues values;
  values.reserve(params.size());
  for (auto p : params) values.push_back(SqlValue::integer(p));
  return values;
}

}  // namespace

std::expected<std::vector<Clip>, StoreError> prune(ClipDatabase& store, const PruneRule& rule) {
  auto where = prune_where(rule);
  if (!where) return std::vector<Clip>{};
  std::string sql = fmt::format(fmt::runtime(kPrunePattern), where->text, kClipColumnsShort);
  return delete_returning(store, sql, integer_values(where->params), false);
}

std::expected<std::uint64_t, StoreError> count_prunable(ClipDatabase& store, const PruneRule& rule) {
  auto where = prune_where(rule);
  if (!where) return 0;
  std::string sql = std::string(kCountPrunablePattern) + where->text;
  auto locked = store.lock();
  return run_count(locked.db(), sql, integer_values(where->params));
}

}  // namespace qm

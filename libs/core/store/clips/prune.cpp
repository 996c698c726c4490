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
// At most this many rows: rowids are distinct integers between the smallest and the largest.
constexpr std::string_view kRowidSpan =
    "SELECT COALESCE((SELECT MAX(rowid) FROM clips) - (SELECT MIN(rowid) FROM clips) + 1, 0)";

SqlValues integer_values(const std::vector<std::int64_t>& params) {
  SqlValues values;
  values.reserve(params.size());
  for (auto p : params) values.push_back(SqlValue::integer(p));
  return values;
}

// Whether the store surely holds no more clips than the count limit keeps: the limit then selects
// nothing, and its query (like a count) would walk every unsaved clip to find that out,
// milliseconds at 100,000 clips on every capture. The rowid span bounds the count from two index
// lookups.
std::expected<bool, StoreError> fits_under_limit(ClipDatabase& store, std::uint32_t keep_newest) {
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(const std::uint64_t most, run_count(locked.db(), kRowidSpan, {}));
  return most <= keep_newest;
}

}  // namespace

std::expected<std::vector<Clip>, StoreError> prune(ClipDatabase& store, const PruneRule& given) {
  PruneRule rule = given;
  if (rule.keep_newest) {
    QM_ASSIGN_OR_RETURN(const bool fits, fits_under_limit(store, *rule.keep_newest));
    if (fits) rule.keep_newest.reset();
  }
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

#include "core/store/clips/source_statistics.h"

#include <algorithm>

#include "base/expected_macros.h"
#include "core/crypto/content_cipher.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"

namespace qm {

namespace {

constexpr std::string_view kCountClips = "SELECT COUNT(*) FROM clips";
constexpr std::string_view kSavedOnly = " AND saved = 1";
constexpr std::string_view kInCollection =
    " AND EXISTS (SELECT 1 FROM clip_collections cc WHERE cc.clip_id = clips.id AND cc.collection_id = ?)";
constexpr std::string_view kCountSaved = "SELECT COUNT(*) FROM clips WHERE saved = 1 OR pinned = 1";
constexpr std::string_view kGroupBy = " GROUP BY";

std::uint64_t count_of(std::int64_t n) { return n < 0 ? 0 : static_cast<std::uint64_t>(n); }

std::expected<std::vector<std::pair<std::string, std::uint64_t>>, StoreError> app_counts(Connection& db,
                                                                                         std::string_view sql,
                                                                                         const SqlValues& values) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  QM_TRY(for_each_row(db, sql, values, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto name, row.text(0));
    QM_ASSIGN_OR_RETURN(auto n, row.integer(1));
    out.emplace_back(std::move(name), count_of(n));
    return {};
  }));
  return out;
}

std::expected<std::vector<std::pair<Bytes, std::uint64_t>>, StoreError> sealed_site_counts(Connection& db,
                                                                                           std::string_view sql,
                                                                                           const SqlValues& values) {
  std::vector<std::pair<Bytes, std::uint64_t>> out;
  QM_TRY(for_each_row(db, sql, values, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto site, row.opt_blob(0));
    QM_ASSIGN_OR_RETURN(auto n, row.integer(1));
    if (site) out.emplace_back(Bytes(site->begin(), site->end()), count_of(n));
    return {};
  }));
  return out;
}

std::expected<std::uint64_t, StoreError> origin_count(Connection& db, std::string_view sql, std::int64_t origin,
                                                      const SqlValues& values) {
  SqlValues bound{SqlValue::integer(origin)};
  bound.insert(bound.end(), values.begin(), values.end());
  return run_count(db, sql, bound);
}

}  // namespace

std::string insert_before_group_by(std::string_view sql, std::string_view condition) {
  std::string out;
  for (;;) {
    auto at = sql.find(kGroupBy);
    if (at == std::string_view::npos) break;
    out.append(sql.substr(0, at)).append(condition).append(kGroupBy);
    sql.remove_prefix(at + kGroupBy.size());
  }
  out.append(sql);
  return out;
}

std::expected<ClipSourceStatistics, StoreError> clip_source_statistics(ClipDatabase& store,
                                                                       const SourceStatisticsFilter& filter) {
  std::string condition;
  SqlValues values;
  if (filter.saved_only) condition += kSavedOnly;
  if (filter.collection_id) {
    condition += kInCollection;
    values.push_back(SqlValue::text(id_text(*filter.collection_id)));
  }
  if (condition.empty())
    return clip_statistics_detail(store, kSourceAppCounts, kSourceSiteCounts, kOriginCount, values);
  return clip_statistics_detail(store, insert_before_group_by(kSourceAppCounts, condition),
                                insert_before_group_by(kSourceSiteCounts, condition),
                                std::string(kOriginCount) + condition, values);
}

std::expected<ClipSourceStatistics, StoreError> clip_statistics_detail(ClipDatabase& store, std::string_view apps_sql,
                                                                       std::string_view sites_sql,
                                                                       std::string_view origin_sql,
                                                                       const SqlValues& values) {
  ClipSourceStatistics out;
  std::vector<std::pair<Bytes, std::uint64_t>> sealed;
  {
    auto locked = store.lock();
    QM_ASSIGN_OR_RETURN(out.apps, app_counts(locked.db(), apps_sql, values));
    QM_ASSIGN_OR_RETURN(sealed, sealed_site_counts(locked.db(), sites_sql, values));
    QM_ASSIGN_OR_RETURN(out.written,
                        origin_count(locked.db(), origin_sql, static_cast<std::int64_t>(ClipOrigin::Written), values));
    auto history = origin_count(locked.db(), origin_sql, static_cast<std::int64_t>(ClipOrigin::WindowsHistory), values);
    QM_TRY(history);
    out.windows_history = *history;
  }
  for (auto& [site, n] : sealed) {
    auto plain = store.cipher().decrypt_text(site);
    if (!plain) {
      store_log().warn("clip {}: cannot decrypt its {} ({}); left out", "group", "website", plain.error().text());
      continue;
    }
    out.sites.emplace_back(std::move(*plain), n);
  }
  std::sort(out.sites.begin(), out.sites.end());
  return out;
}

std::expected<std::uint64_t, StoreError> count_saved(ClipDatabase& store) {
  auto locked = store.lock();
  return run_count(locked.db(), kCountSaved, {});
}

std::expected<std::uint64_t, StoreError> count_by_origin(ClipDatabase& store, std::uint8_t origin) {
  auto locked = store.lock();
  return run_count(locked.db(), kOriginCount, {SqlValue::integer(origin)});
}

std::expected<std::uint64_t, StoreError> count_clips(ClipDatabase& store) {
  auto locked = store.lock();
  return run_count(locked.db(), kCountClips, {});
}

}  // namespace qm

#include "core/store/clips/clip_sources.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/expected_macros.h"
#include "core/store/assignments/source_site_cache.h"
#include "core/store/clips/clip.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"

namespace qm {

namespace {

// Only the newest 500 clips decide which programs appear, each at its newest clip among them;
// the path may come from any older clip. The grouping is done here: in the statement it copied
// every name through two sorters, for 30 answers.
constexpr std::string_view kNewestSources = "SELECT source_app FROM clips ORDER BY created_at DESC LIMIT 500";
constexpr std::string_view kNewestPath =
    "SELECT source_exe FROM clips WHERE source_app = ? AND source_exe IS NOT NULL ORDER BY created_at DESC LIMIT 1";
constexpr std::string_view kRecentClipSources =
    "SELECT id, type, created_at, source_app, source_exe, source_site_key, source_site FROM clips "
    "ORDER BY created_at DESC LIMIT ?";

SqlValue limit_value(std::uint64_t n) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return SqlValue::integer(static_cast<std::int64_t>(std::min(n, kMax)));
}

struct SourceRow {
  std::string id;
  std::int64_t type = 0;
  std::int64_t created_at = 0;
  std::optional<std::string> app;
  std::optional<std::string> exe;
  std::optional<Bytes> site_key;
  std::optional<Bytes> site;
};

std::optional<Bytes> copied(std::optional<ByteView> view) {
  if (!view) return std::nullopt;
  return Bytes(view->begin(), view->end());
}

std::expected<SourceRow, StoreError> read_source_row(const Statement& row) {
  SourceRow out;
  QM_ASSIGN_OR_RETURN(auto id, row.text(0));
  QM_ASSIGN_OR_RETURN(auto type, row.integer(1));
  QM_ASSIGN_OR_RETURN(auto created, row.integer(2));
  QM_ASSIGN_OR_RETURN(auto app, row.opt_text(3));
  QM_ASSIGN_OR_RETURN(auto exe, row.opt_text(4));
  QM_ASSIGN_OR_RETURN(auto site_key, row.opt_blob(5));
  QM_ASSIGN_OR_RETURN(auto site, row.opt_blob(6));
  return SourceRow{std::move(id), type, created, std::move(app), std::move(exe), copied(site_key), copied(site)};
}

}  // namespace

std::expected<std::vector<RecentSourceApp>, StoreError> recent_source_apps(ClipDatabase& store, std::uint64_t limit) {
  std::vector<RecentSourceApp> out;
  if (limit == 0) return out;
  auto locked = store.lock();
  Connection& db = locked.db();
  // Newest first, so a program's first row is its newest: the order of first rows is the order
  // of last use.
  QM_TRY(for_each_row(db, cached(kNewestSources), {}, [&](const Statement& row) -> std::expected<void, StoreError> {
    if (out.size() >= limit) return {};
    QM_ASSIGN_OR_RETURN(auto name, row.opt_text(0));
    if (!name || name->empty()) return {};
    if (std::ranges::none_of(out, [&](const RecentSourceApp& app) { return app.name == *name; }))
      out.push_back({std::move(*name), std::nullopt});
    return {};
  }));
  for (RecentSourceApp& app : out) {
    QM_ASSIGN_OR_RETURN(auto exe, query_one(db, cached(kNewestPath), {SqlValue::text(app.name)},
                                            [](const Statement& row) { return row.opt_text(0); }));
    if (exe) app.exe = std::move(*exe);
  }
  return out;
}

std::expected<std::vector<ClipSource>, StoreError> recent_clip_sources(ClipDatabase& store, std::uint64_t limit) {
  std::vector<SourceRow> rows;
  {
    auto locked = store.lock();
    QM_ASSIGN_OR_RETURN(rows, query_rows(locked.db(), kRecentClipSources, {limit_value(limit)}, read_source_row));
  }
  // Decrypted outside the lock, each distinct site once per call.
  SourceSiteCache sites(store.cipher());
  std::vector<ClipSource> out;
  for (auto& row : rows) {
    if (!clip_kind_from_number(row.type)) continue;
    ClipSource source{std::move(row.app), std::move(row.exe), std::nullopt, 0};
    if (row.created_at >= kEarliestTime && row.created_at <= kLatestTime) source.created_at = row.created_at;
    if (row.site_key) source.site = sites.site(row.id, *row.site_key, row.site);
    out.push_back(std::move(source));
  }
  return out;
}

}  // namespace qm

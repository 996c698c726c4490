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

// Only the newest 500 clips decide which programs appear; the path may come from any older clip.
// The limit is taken before the paths are looked up, so only the programs answered look theirs up.
constexpr std::string_view kRecentSourceApps =
    "SELECT source_app, (\n"
    "    SELECT e.source_exe FROM clips e\n"
    "    WHERE e.source_app = recent.source_app AND e.source_exe IS NOT NULL\n"
    "    ORDER BY e.created_at DESC LIMIT 1)\n"
    "FROM (\n"
    "    SELECT source_app, MAX(created_at) AS last_seen\n"
    "    FROM (SELECT source_app, created_at FROM clips ORDER BY created_at DESC LIMIT 500)\n"
    "    WHERE source_app IS NOT NULL AND source_app <> ''\n"
    "    GROUP BY source_app\n"
    "    ORDER BY last_seen DESC\n"
    "    LIMIT ?) AS recent\n"
    "ORDER BY last_seen DESC";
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
  if (limit == 0) return std::vector<RecentSourceApp>{};
  auto locked = store.lock();
  return query_rows(locked.db(), cached(kRecentSourceApps), {limit_value(limit)},
                    [](const Statement& row) -> std::expected<RecentSourceApp, StoreError> {
                      QM_ASSIGN_OR_RETURN(auto name, row.text(0));
                      QM_ASSIGN_OR_RETURN(auto exe, row.opt_text(1));
                      return RecentSourceApp{std::move(name), std::move(exe)};
                    });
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

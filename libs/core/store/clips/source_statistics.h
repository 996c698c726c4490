#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/id.h"
#include "base/store_error.h"
#include "core/store/db/clip_kind.h"
#include "core/store/db/sql_value.h"

namespace qm {

class ClipDatabase;

// Which clips the library's source list counts.
struct SourceStatisticsFilter {
  bool saved_only = false;
  std::optional<Id> collection_id;
};

struct ClipSourceStatistics {
  std::vector<std::pair<std::string, std::uint64_t>> apps;   // copied clips without a site, by program
  std::vector<std::pair<std::string, std::uint64_t>> sites;  // clips of any origin, by site
  std::uint64_t written = 0;                                 // origin written
  std::uint64_t windows_history = 0;                         // origin windowsHistory
  bool operator==(const ClipSourceStatistics&) const = default;
};

// The statements of the unfiltered statistics, also run directly by the assignments views.
inline constexpr std::string_view kSourceAppCounts =
    "SELECT source_app, COUNT(*) FROM clips WHERE origin = 0 AND source_app IS NOT NULL AND source_app <> '' AND "
    "source_site_key IS NULL GROUP BY source_app ORDER BY source_app COLLATE NOCASE";
// One representative row per site key, so that each site is decrypted once.
inline constexpr std::string_view kSourceSiteCounts =
    "SELECT s.source_site, g.n FROM (SELECT source_site_key AS k, COUNT(*) AS n, MIN(rowid) AS r FROM clips WHERE "
    "source_site_key IS NOT NULL GROUP BY source_site_key) g JOIN clips s ON s.rowid = g.r";
inline constexpr std::string_view kOriginCount = "SELECT COUNT(*) FROM clips WHERE origin = ?";

// The statistics of the clips the filter selects.
std::expected<ClipSourceStatistics, StoreError> clip_source_statistics(ClipDatabase& store,
                                                                       const SourceStatisticsFilter& filter);

// Runs the three statements with `values` bound to each; the origin count statement gets the
// origin as parameter 1 and the values after it. Sites that do not decrypt are left out; the
// site list is sorted by text (bytes), then count.
std::expected<ClipSourceStatistics, StoreError> clip_statistics_detail(ClipDatabase& store, std::string_view apps_sql,
                                                                       std::string_view sites_sql,
                                                                       std::string_view origin_sql,
                                                                       const SqlValues& values);

// The statement with `condition` put in front of every " GROUP BY".
std::string insert_before_group_by(std::string_view sql, std::string_view condition);

// The number of clips.
std::expected<std::uint64_t, StoreError> count_clips(ClipDatabase& store);

// Clips kept out of retention: saved or pinned.
std::expected<std::uint64_t, StoreError> count_saved(ClipDatabase& store);
std::expected<std::uint64_t, StoreError> count_by_origin(ClipDatabase& store, std::uint8_t origin);

}  // namespace qm

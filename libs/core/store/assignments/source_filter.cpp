#include "core/store/assignments/source_filter.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "core/assignments/normalize_target.h"
#include "core/assignments/target_key.h"
#include "core/crypto/content_cipher.h"
#include "core/store/assignments/stored_assignments.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"

namespace qm {

namespace {

constexpr std::string_view kSourceApps =
    "SELECT DISTINCT source_app FROM clips WHERE saved = 1 AND origin <> 1 AND source_site_key IS NULL "
    "AND source_app IS NOT NULL AND source_app <> ''";
constexpr std::string_view kSourceSites =
    "SELECT g.k, s.source_site FROM (SELECT source_site_key AS k, MIN(rowid) AS r FROM clips WHERE saved = 1 "
    "AND origin <> 1 AND source_site_key IS NOT NULL GROUP BY source_site_key) g JOIN clips s ON s.rowid = g.r";
constexpr std::string_view kAllAssignments = "SELECT clip_id, id, data FROM assignments";
constexpr std::string_view kSourceFilter =
    "c.saved = 1 AND c.origin <> 1 AND {} AND NOT EXISTS (SELECT 1 FROM assignments a WHERE a.clip_id = c.id "
    "AND a.target_key IN ({}))";

std::expected<std::optional<SqlCondition>, StoreError> matching_apps(Connection& db, std::string_view key) {
  SqlValues names;
  QM_TRY(for_each_row(db, kSourceApps, {}, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto name, row.text(0));
    auto target = target_from_context(name, std::nullopt, std::nullopt, std::nullopt);
    if (target && assignment_target_key(*target) == key) names.push_back(SqlValue::text(std::move(name)));
    return {};
  }));
  if (names.empty()) return std::optional<SqlCondition>{};
  std::string text = fmt::format("c.source_site_key IS NULL AND c.source_app IN ({})", placeholder_list(names.size()));
  return std::optional<SqlCondition>{SqlCondition{std::move(text), std::move(names)}};
}

std::expected<std::optional<SqlCondition>, StoreError> matching_sites(const ContentCipher& cipher, Connection& db,
                                                                      std::string_view key) {
  SqlValues keys;
  QM_TRY(for_each_row(db, kSourceSites, {}, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto site_key, row.blob(0));
    QM_ASSIGN_OR_RETURN(auto sealed, row.blob(1));
    auto site = cipher.decrypt_text(sealed);
    if (!site) {
      store_log().warn("clip {}: cannot decrypt its {} ({}); left out", "group", "website", site.error().text());
      return {};
    }
    auto target = normalize_target(AssignmentTarget{AssignmentTarget::Site{std::move(*site)}});
    if (target && assignment_target_key(*target) == key) keys.push_back(SqlValue::blob(site_key));
    return {};
  }));
  if (keys.empty()) return std::optional<SqlCondition>{};
  std::string text = fmt::format("c.source_site_key IN ({})", placeholder_list(keys.size()));
  return std::optional<SqlCondition>{SqlCondition{std::move(text), std::move(keys)}};
}

// Clips assigned to an input field that lies on one of the related places.
std::expected<std::vector<std::string>, StoreError> field_clips_on(const ContentCipher& cipher, Connection& db,
                                                                   const std::vector<std::string>& related) {
  QM_ASSIGN_OR_RETURN(auto rows, query_rows(db, kAllAssignments, {}, read_raw_assignment_row));
  std::vector<std::string> ids;
  for (auto& row : rows) {
    auto read = read_assignment(cipher, row.id_text, row.data);
    if (!read || !read->assignment.target.field()) continue;
    std::string host = assignment_target_key_of_input(read->assignment.target);
    if (std::find(related.begin(), related.end(), host) != related.end()) ids.push_back(std::move(row.clip_id_text));
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

std::expected<std::optional<SqlCondition>, StoreError> source_clip_filter(const ContentCipher& cipher, Connection& db,
                                                                          std::string_view key) {
  bool site = key.starts_with("site:");
  bool app = !site && key.starts_with("app:");
  if (!site && !app) return std::optional<SqlCondition>{};
  QM_ASSIGN_OR_RETURN(auto source, site ? matching_sites(cipher, db, key) : matching_apps(db, key));
  if (!source) return std::optional<SqlCondition>{};

  std::vector<std::string> related = parse_target_key(key);
  SqlCondition out;
  out.where_text = fmt::format(fmt::runtime(kSourceFilter), source->where_text, placeholder_list(related.size()));
  out.values = std::move(source->values);
  for (const auto& k : related) out.values.push_back(SqlValue::blob(ByteView(target_key_hash(cipher, k))));
  QM_ASSIGN_OR_RETURN(auto excluded, field_clips_on(cipher, db, related));
  if (!excluded.empty()) {
    out.where_text += fmt::format(" AND c.id NOT IN ({})", placeholder_list(excluded.size()));
    for (auto& id : excluded) out.values.push_back(SqlValue::text(std::move(id)));
  }
  return std::optional<SqlCondition>{std::move(out)};
}

}  // namespace qm

#include "core/store/deleting.h"

#include "core/store/prune_rule.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/statement_run.h"
#include "core/store/stored_assignments.h"

namespace qm {

namespace {

constexpr std::string_view kTouchClip = "UPDATE clips SET created_at = ? WHERE id = ?";
constexpr std::string_view kCountPrunablePattern = "SELECT COUNT(*) FROM clips WHERE ";
constexpr std::string_view kCountClips = "SELECT COUNT(*) FROM clips";
constexpr std::string_view kCountWithoutOwnRules = "SELECT COUNT(*) FROM clips WHERE without_own_rules = 1";
constexpr std::string_view kResetWithoutOwnRules =
    "UPDATE clips SET without_own_rules = 0 WHERE without_own_rules = 1";

constexpr std::string_view kClipAssignments = "SELECT id, data FROM assignments WHERE clip_id = ? ORDER BY position";

SqlValues integer_values(const std::vector<std::int64_t>& params) {
  SqlValues values;
  values.reserve(params.size());
  for (auto p : params) values.push_back(SqlValue::integer(p));
  return values;
}

}  // namespace

std::expected<std::vector<MarkedAssignment>, StoreError> clip_assignments(Connection& db, const ContentCipher& cipher,
                                                                          std::string_view clip_id_text) {
  auto stmt = db.prepare(kClipAssignments);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind({SqlValue::text(std::string(clip_id_text))}); !bound)
    return std::unexpected(bound.error());
  std::vector<MarkedAssignment> assignments;
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return assignments;
    auto id = stmt->text(0);
    if (!id) return std::unexpected(id.error());
    auto data = stmt->blob(1);
    if (!data) return std::unexpected(data.error());
    if (auto read = read_assignment_logged(cipher, clip_id_text, *id, *data)) assignments.push_back(std::move(*read));
  }
}

std::expected<void, StoreError> SqliteClipStore::touch_clip(const Id& clip_id) {
  Locked locked = lock();
  TimeMs now = locked.clock().now_ms();
  auto changed = run_changes(locked.db(), kTouchClip, {SqlValue::integer(now), SqlValue::text(id_text(clip_id))});
  if (!changed) return std::unexpected(changed.error());
  return {};
}

std::expected<std::uint64_t, StoreError> SqliteClipStore::count_prunable(const PruneRule& rule) {
  auto where = prune_where(rule);
  if (!where) return 0;
  std::string sql = std::string(kCountPrunablePattern) + where->text;
  Locked locked = lock();
  return run_count(locked.db(), sql, integer_values(where->params));
}

std::expected<std::uint64_t, StoreError> SqliteClipStore::count_clips() {
  Locked locked = lock();
  return run_count(locked.db(), kCountClips, {});
}

std::expected<std::uint64_t, StoreError> SqliteClipStore::count_without_own_rules() {
  Locked locked = lock();
  return run_count(locked.db(), kCountWithoutOwnRules, {});
}

std::expected<std::uint64_t, StoreError> SqliteClipStore::reset_without_own_rules() {
  Locked locked = lock();
  auto changed = run_changes(locked.db(), kResetWithoutOwnRules, {});
  if (!changed) return std::unexpected(changed.error());
  return static_cast<std::uint64_t>(*changed);
}

}  // namespace qm

#include "core/store/prune_rule.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/statement_run.h"

namespace qm {

namespace {

constexpr std::string_view kTouchClip = "UPDATE clips SET created_at = ? WHERE id = ?";
constexpr std::string_view kCountPrunablePattern = "SELECT COUNT(*) FROM clips WHERE ";
constexpr std::string_view kCountClips = "SELECT COUNT(*) FROM clips";
constexpr std::string_view kCountWithoutOwnRules = "SELECT COUNT(*) FROM clips WHERE without_own_rules = 1";
constexpr std::string_view kResetWithoutOwnRules =
    "UPDATE clips SET without_own_rules = 0 WHERE without_own_rules = 1";

SqlValues integer_values(const std::vector<std::int64_t>& params) {
  SqlValues values;
  values.reserve(params.size());
  for (auto p : params) values.push_back(SqlValue::integer(p));
  return values;
}

}  // namespace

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

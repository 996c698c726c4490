#include "core/store/clips/marks.h"

#include "base/expected_macros.h"
#include "core/store/clips/clip_change.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"
#include "core/store/library/clean_name.h"

namespace qm {

namespace {

constexpr std::string_view kSetPinned = "UPDATE clips SET pinned = ?1, saved = MAX(saved, ?1) WHERE id = ?2";
constexpr std::string_view kUnsavedIds = "SELECT id FROM clips WHERE saved = 0 AND pinned = 0";
constexpr std::string_view kSetTitle =
    "UPDATE clips SET title = ?1, saved = CASE WHEN ?1 IS NULL THEN saved ELSE 1 END WHERE id = ?2";
constexpr std::string_view kSetQuickTransform = "UPDATE clips SET quick_transform = ?1 WHERE id = ?2 AND saved = 1";
constexpr std::string_view kSetLastPasted = "UPDATE clips SET last_pasted_at = ? WHERE id = ?";

}  // namespace

std::expected<void, StoreError> set_pinned(ClipDatabase& store, const Id& clip_id, bool pinned) {
  auto locked = store.lock();
  QM_TRY(run_changes(locked.db(), kSetPinned, {SqlValue::integer(pinned ? 1 : 0), SqlValue::text(id_text(clip_id))}));
  return {};
}

std::expected<std::vector<Id>, StoreError> unsaved_ids(ClipDatabase& store) {
  auto locked = store.lock();
  std::vector<Id> ids;
  QM_TRY(for_each_row(locked.db(), kUnsavedIds, {}, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto text, row.text(0));
    if (auto id = Id::parse(text)) ids.push_back(*id);
    return {};
  }));
  return ids;
}

std::expected<bool, StoreError> set_title(ClipDatabase& store, const Id& clip_id,
                                          const std::optional<std::string>& title) {
  std::optional<std::string> cleaned = title ? clean_name(*title, kTitleMaxChars) : std::nullopt;
  SqlValue sealed = SqlValue::null();
  if (cleaned) {
    QM_ASSIGN_OR_RETURN(auto blob, store.cipher().encrypt_text(*cleaned));
    sealed = SqlValue::blob(std::move(blob));
  }
  std::string id = id_text(clip_id);
  return change_clip(store, kSetTitle, {std::move(sealed), SqlValue::text(id)}, id);
}

std::expected<bool, StoreError> set_quick_transform(ClipDatabase& store, const Id& clip_id,
                                                    std::optional<TransformId> transform) {
  SqlValue name = transform ? SqlValue::text(std::string(transform_name(*transform))) : SqlValue::null();
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(
      auto changed, run_changes(locked.db(), kSetQuickTransform, {std::move(name), SqlValue::text(id_text(clip_id))}));
  return changed > 0;
}

std::expected<void, StoreError> set_last_pasted(ClipDatabase& store, const Id& clip_id) {
  auto locked = store.lock();
  TimeMs now = locked.clock().now_ms();
  QM_TRY(run_changes(locked.db(), kSetLastPasted, {SqlValue::integer(now), SqlValue::text(id_text(clip_id))}));
  return {};
}

}  // namespace qm

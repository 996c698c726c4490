#include "core/store/clips/touch_clip.h"

#include "base/expected_macros.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/query.h"

namespace qm {

namespace {

constexpr std::string_view kTouchClip = "UPDATE clips SET created_at = ? WHERE id = ?";

}  // namespace

std::expected<void, StoreError> touch_clip(ClipDatabase& store, const Id& clip_id) {
  auto locked = store.lock();
  TimeMs now = locked.clock().now_ms();
  QM_TRY(run_changes(locked.db(), kTouchClip, {SqlValue::integer(now), SqlValue::text(id_text(clip_id))}));
  return {};
}

}  // namespace qm

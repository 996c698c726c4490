#include "app/queue/queue_view.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "core/placeholders/local_moment.h"
#include "core/placeholders/placeholder_context.h"
#include "core/queue/paste_queue.h"
#include "core/store/sqlite_clip_store.h"
#include "core/view/clip_placeholder_info.h"

namespace qm::app {

namespace {

std::optional<QueueFormField> form_field_of(const std::optional<QueueBatch>& batch, const Id& clip,
                                            std::vector<Id>& fielded) {
  if (!batch || std::ranges::find(fielded, clip) != fielded.end()) return std::nullopt;
  if (std::ranges::find(batch->pending, clip) == batch->pending.end()) return std::nullopt;
  auto place = std::ranges::find(batch->order, clip);
  if (place == batch->order.end()) return std::nullopt;
  fielded.push_back(clip);
  return QueueFormField{static_cast<std::size_t>(place - batch->order.begin()) + 1, batch->order.size()};
}

}  // namespace

QueueItems render_queue_items(const PasteQueue& queue, SqliteClipStore& store, TimeMs now, ClipboardReader clipboard,
                              std::optional<std::size_t> limit) {
  const std::vector<QueueEntry> entries = queue.queue_entries();
  const LocalMoment moment = local_moment(now);
  PlaceholderContext page(std::move(clipboard));
  QueueItems items;
  std::vector<Id> fielded;
  for (const QueueEntry& entry : entries) {
    auto clip = store.get_clip(entry.clip_id);
    if (!clip || !*clip) continue;
    ++items.total;
    if (limit && items.rows.size() >= *limit) continue;
    QueueViewRow row;
    row.entry = entry.serial;
    row.clip = clip_placeholder_info(**clip, moment.date, moment.seconds_of_day, page);
    row.position = items.rows.size() + 1;
    // The form's record is read under the queue's lock at each row, as it may move meanwhile.
    row.form_field = form_field_of(queue.queue_batch(), entry.clip_id, fielded);
    items.rows.push_back(std::move(row));
  }
  return items;
}

std::vector<QueueViewRow> build_queue_view(const AppState& state) {
  if (!state.paste_queue || !state.store) return {};
  const TimeMs now = state.clock ? state.clock->now_ms() : system_now_ms();
  return render_queue_items(*state.paste_queue, *state.store, now, state.clipboard_text, std::nullopt).rows;
}

json::Json serialize_queue_view(const std::vector<QueueViewRow>& rows) {
  auto list = json::Json::array();
  for (const QueueViewRow& row : rows) {
    json::Json field = nullptr;
    if (row.form_field) field = json::Json{{"number", row.form_field->number}, {"count", row.form_field->count}};
    list.push_back(json::Json{{"entry", row.entry},
                              {"clip", serialize_clip_list_item(row.clip)},
                              {"position", row.position},
                              {"formField", std::move(field)}});
  }
  return list;
}

bool emit_queue_changed(Shell& app, const std::vector<QueueViewRow>& rows) {
  return app.emit(EventTarget::all(), "queue:changed", serialize_queue_view(rows)).has_value();
}

}  // namespace qm::app

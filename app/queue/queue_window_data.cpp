#include "app/queue/queue_window_data.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/queue/queue_view.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/queue/queue_window_record.h"
#include "base/json/write.h"
#include "core/queue/paste_queue.h"
#include "core/settings/app_settings.h"
#include "core/store/clips/truncate_with_ellipsis.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

namespace {

json::Json form_field_json(const std::optional<QueueFormField>& field) {
  if (!field) return nullptr;
  return json::Json{{"number", field->number}, {"count", field->count}};
}

json::Json queue_row_json(const QueueRow& row) {
  using json::Json;
  Json out = Json::object();
  out["type"] = row.masked ? "masked" : "plain";
  out["entry"] = row.entry;
  out["position"] = row.position;
  if (row.masked) {
    out["title"] = json::text_or_null(row.title);
    masked_by_json(out, row.masked_by);
    out["sourceApp"] = row.source_app;
    out["sourceSite"] = json::text_or_null(row.source_site);
  } else {
    out["id"] = id_text(row.id);
    out["kind"] = std::string(clip_kind_name(row.kind));
    out["preview"] = row.preview;
    out["isCode"] = row.is_code;
    out["imageSize"] = row.image_size ? Json::array({row.image_size->first, row.image_size->second}) : Json(nullptr);
    out["fileCount"] = row.file_count;
  }
  out["formField"] = form_field_json(row.form_field);
  return out;
}

std::optional<std::size_t> index_of(const std::vector<QueueRow>& rows, std::uint64_t entry) {
  auto it = std::ranges::find(rows, entry, &QueueRow::entry);
  if (it == rows.end()) return std::nullopt;
  return static_cast<std::size_t>(it - rows.begin());
}

}  // namespace

std::vector<QueueRow> queue_rows_of(const QueueItems& items) {
  std::vector<QueueRow> rows;
  rows.reserve(items.rows.size());
  for (const QueueViewRow& item : items.rows) {
    QueueRow row;
    row.entry = item.entry;
    row.position = item.position;
    row.form_field = item.form_field;
    if (item.clip.masked) {
      row.masked = true;
      row.title = item.clip.title;
      row.masked_by = item.clip.masked_by;
      row.source_app = item.clip.source_app;
      row.source_site = item.clip.source_site;
    } else {
      row.id = item.clip.id;
      row.kind = item.clip.kind;
      row.preview = truncate_with_ellipsis(item.clip.preview, kQueueRowPreviewChars);
      row.is_code = item.clip.is_code;
      row.image_size = item.clip.image_size;
      row.file_count = item.clip.file_count;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void refresh_queue_window_rows(QueueWindowRecord& queue, const AppState& state) {
  std::lock_guard one_rebuild(queue.rows_build_lock);
  std::vector<QueueRow> rows;
  std::uint64_t total = 0;
  if (state.paste_queue && state.store && state.paste_queue->queue_len() > 0) {
    const TimeMs now = state.clock ? state.clock->now_ms() : system_now_ms();
    const QueueItems items =
        render_queue_items(*state.paste_queue, *state.store, now, state.clipboard_text, kQueueWindowRows);
    rows = queue_rows_of(items);
    total = items.total;
  }
  std::vector<QueueRow> old_rows;
  {
    std::lock_guard lock(queue.rows_lock);
    old_rows = std::exchange(queue.rows, rows);
    queue.total = total;
  }
  {
    std::lock_guard lock(queue.mark_lock);
    if (queue.marked && !index_of(rows, *queue.marked) && !rows.empty()) {
      if (auto was = index_of(old_rows, *queue.marked)) queue.marked = rows[std::min(*was, rows.size() - 1)].entry;
    }
  }
  if (queue.post_refresh) queue.post_refresh();
}

QueueWindowData build_queue_window_data(QueueWindowRecord& queue, const AppSettings& settings) {
  QueueWindowData data;
  {
    std::lock_guard lock(queue.rows_lock);
    data.rows = queue.rows;
    data.total = queue.total;
  }
  {
    std::lock_guard lock(queue.place_lock);
    data.moved = queue.dragged_place && queue.dragged_place->placement == settings.queue_placement;
  }
  const std::uint64_t shown = std::clamp<std::uint64_t>(settings.queue_shown, 1, 5);
  data.visible = std::min<std::uint64_t>(shown, data.rows.size());
  data.more = data.total > data.rows.size() ? data.total - data.rows.size() : 0;
  {
    std::lock_guard lock(queue.mark_lock);
    if (queue.marked && index_of(data.rows, *queue.marked)) data.marked = queue.marked;
  }
  data.pinned = queue.pinned.load();
  data.placing = queue.placing.load();
  if (data.placing) {
    std::lock_guard lock(queue.lock);
    data.list_margin = queue.list_margin.value_or(0);
  }
  return data;
}

bool same_queue_window_data(const QueueWindowData& a, const QueueWindowData& b) { return a == b; }

json::Json queue_window_data_json(const QueueWindowData& data) {
  using json::Json;
  Json rows = Json::array();
  for (const QueueRow& row : data.rows) rows.push_back(queue_row_json(row));
  Json out = Json::object();
  out["rows"] = std::move(rows);
  out["visible"] = data.visible;
  out["more"] = data.more;
  out["total"] = data.total;
  out["marked"] = data.marked ? Json(*data.marked) : Json(nullptr);
  out["pinned"] = data.pinned;
  out["moved"] = data.moved;
  out["placing"] = data.placing;
  out["listMargin"] = data.list_margin;
  return out;
}

std::string serialize_queue_window_data(const QueueWindowData& data) { return queue_window_data_json(data).dump(); }

void emit_queue_window_data(Shell& app, const QueueWindowData& data) {
  try {
    (void)app.emit(EventTarget::to("queue"), "queue-window:data", queue_window_data_json(data));
  } catch (const std::exception&) {
    // Dropped: the next refresh sends the payload again.
  }
}

}  // namespace qm::app

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/windows/queue/queue_row.h"
#include "base/json/json_fwd.h"
#include "core/placeholders/expand_placeholders.h"
#include "core/view/clip_list_item.h"

namespace qm {
class Clock;
class PasteQueue;
class SqliteClipStore;
}  // namespace qm

namespace qm::app {

class Shell;
struct AppState;

// One row of the queue as the pages show it.
struct QueueViewRow {
  std::uint64_t entry = 0;
  ClipListItem clip;
  std::size_t position = 0;  // 1-based, counted over the rows
  std::optional<QueueFormField> form_field;
  bool operator==(const QueueViewRow&) const = default;
};

struct QueueItems {
  std::vector<QueueViewRow> rows;
  std::size_t total = 0;  // entries whose clip could be read
};

// The queue's rows, each entry whose clip the store reads (a missing or unreadable clip gives no
// row and takes no position), their placeholders filled for `now`, the clipboard read at most
// once; at most `limit` rows. Only the first row of a clip that is a pending field of the running
// form carries its field.
QueueItems render_queue_items(const PasteQueue& queue, SqliteClipStore& store, TimeMs now, ClipboardReader clipboard,
                              std::optional<std::size_t> limit);

// Every row of the queue at the application clock's moment.
std::vector<QueueViewRow> build_queue_view(const AppState& state);

// {"entry", "clip", "position", "formField"} per row, in queue order.
json::Json serialize_queue_view(const std::vector<QueueViewRow>& rows);

// Sends "queue:changed" with the rows to every window; a failure is the caller's to drop.
bool emit_queue_changed(Shell& app, const std::vector<QueueViewRow>& rows);

}  // namespace qm::app

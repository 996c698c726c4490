#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/windows/queue/queue_row.h"

namespace qm {
struct AppSettings;
}  // namespace qm

namespace qm::app {

class Shell;
struct AppState;
struct QueueItems;
struct QueueWindowState;

inline constexpr std::size_t kQueueWindowRows = 50;
inline constexpr std::size_t kQueueRowPreviewChars = 120;

// Everything the queue page shows, sent as "queue-window:data".
struct QueueWindowData {
  std::vector<QueueRow> rows;
  std::uint64_t visible = 0;  // rows shown before the list scrolls
  std::uint64_t more = 0;     // entries not listed
  std::uint64_t total = 0;
  std::optional<std::uint64_t> marked;  // only when it is one of the rows
  bool pinned = false;
  bool moved = false;  // an own place is stored for the current `queuePlacement`
  bool placing = false;
  std::uint32_t list_margin = 0;  // while placing
  bool operator==(const QueueWindowData&) const = default;
};

// The queue window's rows of collected items: masked clips show nothing of their content.
std::vector<QueueRow> queue_rows_of(const QueueItems& items);

// Rebuilds the rows and the total from the paste queue, moves the mark along to the row now at
// its place, then posts a refresh through `post_refresh` when it is set.
void refresh_queue_window_rows(QueueWindowState& queue, const AppState& state);

QueueWindowData build_queue_window_data(QueueWindowState& queue, const AppSettings& settings);

// Equal in every field, texts byte for byte.
bool same_queue_window_data(const QueueWindowData& a, const QueueWindowData& b);

std::string serialize_queue_window_data(const QueueWindowData& data);

// Emits "queue-window:data" to the queue window only; a failure is dropped.
void emit_queue_window_data(Shell& app, const QueueWindowData& data);

}  // namespace qm::app

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/windows/queue/queue_row.h"
#include "base/json/json_fwd.h"
#include "app/windows/queue/queue_window_payload.h"

namespace qm {
struct AppSettings;
}  // namespace qm

namespace qm::app {

class Shell;
struct AppState;
struct QueueItems;
struct QueueWindowRecord;

inline constexpr std::size_t kQueueWindowRows = 50;
inline constexpr std::size_t kQueueRowPreviewChars = 120;

// The queue window's rows of collected items: masked clips show nothing of their content.
std::vector<QueueRow> queue_rows_of(const QueueItems& items);

// Rebuilds the rows and the total from the paste queue, moves the mark along to the row now at
// its place, then posts a refresh through `post_refresh` when it is set.
void refresh_queue_window_rows(QueueWindowRecord& queue, const AppState& state);

QueueWindowData build_queue_window_data(QueueWindowRecord& queue, const AppSettings& settings);

// Equal in every field, texts byte for byte.
bool same_queue_window_data(const QueueWindowData& a, const QueueWindowData& b);

std::string serialize_queue_window_data(const QueueWindowData& data);
json::Json queue_window_data_json(const QueueWindowData& data);

// Emits "queue-window:data" to the queue window only; a failure is dropped.
void emit_queue_window_data(Shell& app, const QueueWindowData& data);

}  // namespace qm::app

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/windows/queue/queue_row.h"

namespace qm::app {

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

}  // namespace qm::app

#pragma once

#include <cstdint>
#include <string_view>

#include "app/windows/queue/queue_window_record.h"

namespace qm::app {

std::string_view queue_window_mode_name(QueueWindowMode mode);

// The mode the queue window belongs in. With the popup closed the mark, the popup's ask and its
// collapse are over, so they are cleared here.
QueueWindowMode decide_queue_window_mode(QueueWindowRecord& queue, bool popup_open, std::uint64_t total);

}  // namespace qm::app

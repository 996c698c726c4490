#pragma once

#include <memory>

#include "app/windows/queue/queue_window_record.h"

namespace qm::app {

class StateStore;

// The queue window's install step: registers its record in `records` and answers it (the earlier
// one when a record was registered already); the popup's record holds it beside its own.
std::shared_ptr<QueueWindowRecord> install_queue_window(StateStore& records);

}  // namespace qm::app

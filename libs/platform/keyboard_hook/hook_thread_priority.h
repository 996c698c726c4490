#pragma once

namespace qm::os {
class Threads;
}

namespace qm::platform {

// Hook threads run at time-critical priority, so the system's time-out for low-level hooks is
// never spent waiting for the processor. A failure is logged and otherwise ignored.
void raise_hook_thread_priority(os::Threads& threads);

}  // namespace qm::platform

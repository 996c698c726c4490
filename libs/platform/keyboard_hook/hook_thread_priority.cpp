#include "platform/keyboard_hook/hook_thread_priority.h"

#include "base/log.h"
#include "os/system_errors.h"
#include "os/threads.h"

namespace qm::platform {

namespace {
constexpr int kThreadPriorityTimeCritical = 15;
}

void raise_hook_thread_priority(os::Threads& threads) {
  if (auto raised = threads.set_current_thread_priority(kThreadPriorityTimeCritical); !raised)
    log::get("quillmere_platform_windows::keyboard_hook")
        .debug("thread priority not raised: {}", os::system_error_text(raised.error()));
}

}  // namespace qm::platform

#pragma once

#include <cstdint>

namespace qm::platform {

struct KeyCaptureHooks;

// The foreground WinEvent callback of key capture, on the hook thread: a window coming to the
// front ends a hold, a query, a field capture or a pick, or the popup capture, as its rules say.
// It waits for the state lock.
void capture_foreground_event(KeyCaptureHooks& hooks, std::uint64_t window);

}  // namespace qm::platform

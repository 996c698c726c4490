#pragma once

#include <expected>
#include <memory>

#include "base/platform_error.h"

namespace qm {
class CaptureHost;
class ClipPlatform;
}  // namespace qm

namespace qm::app {

// Hands every clipboard change to the capture pipeline: a change without a snapshot clears the
// current clip and publishes whether the clipboard is empty; then the listener starts. A failure
// is logged ("clipboard listener failed to start: {}") and returned; the program runs on without
// capturing.
std::expected<void, PlatformError> start_capture(ClipPlatform& clipboard, std::shared_ptr<CaptureHost> host);

}  // namespace qm::app

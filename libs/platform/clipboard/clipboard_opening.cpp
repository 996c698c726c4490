#include "platform/clipboard/clipboard_opening.h"

#include "os/clipboard.h"
#include "os/desktop_clock.h"
#include "os/system_errors.h"
#include "platform/clipboard/clipboard_log.h"

namespace qm::platform {

std::expected<void, PlatformError> open_clipboard_with_retries(const ClipboardSystem& system, std::uint64_t window) {
  for (std::size_t attempt = 0;; ++attempt) {
    if (system.clipboard.open_clipboard(window)) return {};
    if (attempt == kOpenPauses.size()) return std::unexpected(PlatformError::busy());
    auto pause = kOpenPauses[attempt];
    clipboard_logger().debug("clipboard busy; retry {}/{} in {} ms", attempt + 1, kOpenPauses.size(), pause.count());
    system.clock.sleep_for(pause);
  }
}

void close_clipboard(const ClipboardSystem& system) {
  if (auto closed = system.clipboard.close_clipboard(); !closed)
    clipboard_logger().warn("CloseClipboard failed: {}", os::system_error_text(closed.error()));
}

PlatformError clipboard_call_error(const char* call, std::uint32_t last_error) {
  return PlatformError::win32(call, hresult_from_last_error(static_cast<std::int32_t>(last_error)));
}

}  // namespace qm::platform

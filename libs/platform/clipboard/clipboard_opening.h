#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>

#include "base/platform_error.h"
#include "platform/clipboard/clipboard_system.h"

namespace qm::platform {

// The pauses after each of the first five failed attempts to open the clipboard (770 ms in all);
// the sixth failure is final.
inline constexpr std::array<std::chrono::milliseconds, 5> kOpenPauses = {
    std::chrono::milliseconds(20), std::chrono::milliseconds(50), std::chrono::milliseconds(100),
    std::chrono::milliseconds(200), std::chrono::milliseconds(400)};

// Opens the clipboard for `window`, retrying while another program holds it; `Busy` after the
// sixth failure.
std::expected<void, PlatformError> open_clipboard_with_retries(const ClipboardSystem& system, std::uint64_t window);

// Closes it; a failure is logged and changes nothing else.
void close_clipboard(const ClipboardSystem& system);

// The HRESULT form of a failed clipboard call's last error, as the Win32 error carries it.
PlatformError clipboard_call_error(const char* call, std::uint32_t last_error);

}  // namespace qm::platform

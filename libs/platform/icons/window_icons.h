#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "base/platform_error.h"
#include "platform/icons/icon_handles.h"

namespace qm::os {
class Icons;
class Monitors;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// Sets a window's small and big icons for its DPI: the product mark in the colours' gradient, or
// the program's own icon without colours. Neither is set when either cannot be made. A window
// that is none or gone answers "{handle:#x} is not a window".
std::expected<void, PlatformError> set_window_icons(IconHandles& handles, os::Icons& icons, os::Windows& windows,
                                                    std::optional<std::uint64_t> window,
                                                    std::optional<MarkColours> colours);

// The tray icon's side in pixels: the small-icon size for the DPI of the taskbar's window, else
// for the system's (the primary monitor's); a DPI of 0 counts as 96, a size the system does not
// report is the DPI / 6.
std::int32_t tray_icon_size(const os::Windows& windows, const os::Monitors& monitors);

}  // namespace qm::platform

#pragma once

#include <expected>
#include <optional>

#include "base/platform_error.h"
#include "core/placement/tray_corner.h"
#include "platform/screen/screen_monitors.h"

namespace qm::os {
class Windows;
}  // namespace qm::os

namespace qm::platform {

// Where the taskbar sits (its side and rectangle); none when the system does not say, or names no
// side.
struct TaskbarPlace {
  core::TaskbarSide side = core::TaskbarSide::kBottom;
  core::ScreenRect rect;
};
std::optional<TaskbarPlace> taskbar_place(const os::Monitors& monitors);

// The monitor and corner a window near the tray opens in: the monitor of `window` (else the
// pointer's), and the corner of the tray's monitor nearest the tray icon, the notification
// area or the taskbar's tray end, whichever is found first. Fails only when neither the
// window's monitor nor the pointer's can be read.
std::expected<core::TrayAnchor, PlatformError> tray_icon_anchor(const ScreenMonitors& screen, const os::Monitors& monitors,
                                                                const os::Windows& windows,
                                                                std::optional<std::uint64_t> window,
                                                                std::optional<core::ScreenRect> icon_rect);

// The monitor that shows the taskbar's notification area (its centre, else the taskbar's tray
// end), else the monitor of `fallback`; its work area without the taskbar, and the corner of that
// work area whose quarter holds the area ("bottomRight" when no point is known). Fails when no
// monitor can be determined.
std::expected<core::TrayAnchor, PlatformError> notification_area_anchor(const ScreenMonitors& screen,
                                                                       const os::Monitors& monitors,
                                                                       const os::Windows& windows,
                                                                       std::optional<std::uint64_t> fallback);

}  // namespace qm::platform

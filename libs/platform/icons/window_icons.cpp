#include "platform/icons/window_icons.h"

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "os/icons.h"
#include "os/monitors.h"
#include "os/window_constants.h"
#include "os/windows.h"

namespace qm::platform {

namespace {

constexpr std::uint32_t kUnscaledDpi = 96;

std::int32_t icon_size(const os::Windows& windows, int metric, std::uint32_t dpi, std::uint32_t divisor) {
  const std::int32_t size = windows.get_system_metrics_for_dpi(metric, dpi);
  return size > 0 ? size : static_cast<std::int32_t>(dpi / divisor);
}

std::expected<IconHandle, PlatformError> icon_at(IconHandles& handles, std::int32_t size,
                                                 const std::optional<MarkColours>& colours) {
  if (colours) return handles.mark_icon(size, *colours);
  return handles.load_app_icon_resource(static_cast<std::uint32_t>(size));
}

}  // namespace

std::int32_t tray_icon_size(const os::Windows& windows, const os::Monitors& monitors) {
  std::uint32_t dpi = 0;
  if (const os::Hwnd taskbar = windows.find_window_ex(0, 0, "Shell_TrayWnd", std::nullopt); taskbar != 0) {
    dpi = windows.get_dpi_for_window(taskbar);
  } else {
    dpi = monitors.get_dpi_for_monitor(monitors.monitor_from_point({0, 0}, os::kMonitorDefaultToPrimary)).value_or(0);
  }
  if (dpi == 0) dpi = kUnscaledDpi;
  return icon_size(windows, os::kSmCxSmIcon, dpi, 6);
}

std::expected<void, PlatformError> set_window_icons(IconHandles& handles, os::Icons& icons, os::Windows& windows,
                                                    std::optional<std::uint64_t> window,
                                                    std::optional<MarkColours> colours) {
  if (!window || !windows.is_window(*window))
    return std::unexpected(PlatformError::other(fmt::format("{:#x} is not a window", window.value_or(0))));
  std::uint32_t dpi = windows.get_dpi_for_window(*window);
  if (dpi == 0) dpi = kUnscaledDpi;
  const std::int32_t small_size = icon_size(windows, os::kSmCxSmIcon, dpi, 6);
  const std::int32_t big_size = icon_size(windows, os::kSmCxIcon, dpi, 3);
  QM_ASSIGN_OR_RETURN(const IconHandle small_icon, icon_at(handles, small_size, colours));
  QM_ASSIGN_OR_RETURN(const IconHandle big_icon, icon_at(handles, big_size, colours));
  (void)icons.set_window_icon(*window, os::kIconSmall, small_icon);
  (void)icons.set_window_icon(*window, os::kIconBig, big_icon);
  return {};
}

}  // namespace qm::platform

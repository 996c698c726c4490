#include "platform/field_scan/scan_inventory.h"

#include "os/monitors.h"
#include "os/window_constants.h"
#include "os/windows.h"

namespace qm::platform {
namespace {

core::ScreenRect screen_rect_of(const os::Rect& r) { return {r.left, r.top, r.width(), r.height()}; }

}  // namespace

std::vector<MonitorArea> field_scan_monitors(const os::Monitors& monitors) {
  std::vector<MonitorArea> areas;
  for (const os::Hmonitor monitor : monitors.enum_display_monitors()) {
    const auto info = monitors.get_monitor_info(monitor);
    if (!info) continue;
    const auto dpi = monitors.get_dpi_for_monitor(monitor);
    areas.push_back({screen_rect_of(info->monitor), dpi && *dpi != 0 ? *dpi : core::kUnscaledDpi});
  }
  return areas;
}

ScanWindow read_scan_window(const os::Windows& windows, std::uint64_t window) {
  ScanWindow scan;
  scan.handle = window;
  scan.visible = windows.is_window_visible(window);
  if (!scan.visible) return scan;
  const auto style = windows.get_window_long(window, os::kGwlStyle);
  scan.minimised = style && (static_cast<std::uint32_t>(*style) & os::kWsMinimize) != 0;
  scan.hung = windows.is_hung_app_window(window);
  if (windows.is_window(window)) scan.process_id = windows.get_window_thread_process_id(window).process_id;
  const auto cloaked = windows.dwm_get_window_attribute(window, os::kDwmwaCloaked);
  scan.cloaked = cloaked && *cloaked != 0;
  const auto ex_style = windows.get_window_long(window, os::kGwlExStyle);
  const auto ex = ex_style ? static_cast<std::uint32_t>(*ex_style) : 0u;
  if (ex & os::kWsExTransparent) {
    scan.transparent = true;
  } else if (ex & os::kWsExLayered) {
    const auto layered = windows.get_layered_window_attributes(window);
    scan.transparent = layered && (layered->flags & os::kLwaAlpha) != 0 && layered->alpha == 0;
  }
  if (const auto frame = windows.dwm_get_extended_frame_bounds(window)) {
    scan.bounds = screen_rect_of(*frame);
  } else if (const auto rect = windows.get_window_rect(window)) {
    scan.bounds = screen_rect_of(*rect);
  }
  return scan;
}

std::vector<ScanWindow> take_window_inventory(const os::Windows& windows) {
  std::vector<ScanWindow> inventory;
  for (const os::Hwnd window : windows.enum_windows()) inventory.push_back(read_scan_window(windows, window));
  return inventory;
}

}  // namespace qm::platform

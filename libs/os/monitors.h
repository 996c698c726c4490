#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "os/geometry.h"

namespace qm::os {

// A monitor handle; 0 is none. A handle of a monitor that was removed stays invalid.
using Hmonitor = std::uint64_t;

// MonitorFromPoint, MonitorFromRect, MonitorFromWindow: what to answer off every monitor.
inline constexpr std::uint32_t kMonitorDefaultToNull = 0;
inline constexpr std::uint32_t kMonitorDefaultToPrimary = 1;
inline constexpr std::uint32_t kMonitorDefaultToNearest = 2;

// How a display is connected (DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY).
inline constexpr std::uint32_t kOutputTechnologyHdmi = 5;
inline constexpr std::uint32_t kOutputTechnologyLvds = 6;
inline constexpr std::uint32_t kOutputTechnologyDisplayPortExternal = 10;
inline constexpr std::uint32_t kOutputTechnologyDisplayPortEmbedded = 11;
inline constexpr std::uint32_t kOutputTechnologyUdiEmbedded = 13;
inline constexpr std::uint32_t kOutputTechnologyInternal = 0x80000000;

// GetMonitorInfoW with a MONITORINFOEXW record.
struct MonitorInfo {
  Rect monitor;
  Rect work;
  bool primary = false;
  std::string device_name;  // the GDI device name, "\\.\DISPLAY1"
};

// The display's identity behind one GDI source (DISPLAYCONFIG_TARGET_DEVICE_NAME).
struct DisplayTarget {
  std::string friendly_name;
  std::string device_path;
  std::uint32_t output_technology = kOutputTechnologyHdmi;
};

// One active path of the display configuration. A part whose device-information query fails
// is none.
struct DisplayPath {
  std::optional<std::string> source_device_name;
  std::optional<DisplayTarget> target;
};

// SHQueryUserNotificationState's answers (QUERY_USER_NOTIFICATION_STATE).
inline constexpr std::uint32_t kQunsNotPresent = 1;
inline constexpr std::uint32_t kQunsBusy = 2;
inline constexpr std::uint32_t kQunsRunningD3dFullScreen = 3;
inline constexpr std::uint32_t kQunsPresentationMode = 4;
inline constexpr std::uint32_t kQunsAcceptsNotifications = 5;
inline constexpr std::uint32_t kQunsQuietTime = 6;
inline constexpr std::uint32_t kQunsApp = 7;

// The display configuration database's topology (DISPLAYCONFIG_TOPOLOGY_ID).
inline constexpr std::uint32_t kTopologyInternal = 1;
inline constexpr std::uint32_t kTopologyClone = 2;
inline constexpr std::uint32_t kTopologyExtend = 4;
inline constexpr std::uint32_t kTopologyExternal = 8;

enum class TaskbarEdge : std::uint32_t { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

// The taskbar as the application-bar messages report it.
struct Taskbar {
  TaskbarEdge edge = TaskbarEdge::kBottom;
  Rect rect;
};

// Monitors with their work areas, DPI and display identities; the cursor; the taskbar.
class Monitors {
 public:
  virtual ~Monitors() = default;
  // In the order the monitors were connected.
  virtual std::vector<Hmonitor> enum_display_monitors() const = 0;
  virtual std::expected<MonitorInfo, std::uint32_t> get_monitor_info(Hmonitor monitor) const = 0;
  virtual Hmonitor monitor_from_point(Point point, std::uint32_t flags) const = 0;
  // The monitor sharing the largest area with the rectangle.
  virtual Hmonitor monitor_from_rect(const Rect& rect, std::uint32_t flags) const = 0;
  virtual Hmonitor monitor_from_window(Hwnd window, std::uint32_t flags) const = 0;
  // The effective DPI (GetDpiForMonitor); an HRESULT on failure. A monitor may report 0.
  virtual std::expected<std::uint32_t, std::int32_t> get_dpi_for_monitor(Hmonitor monitor) const = 0;
  // The active paths (QueryDisplayConfig); ERROR_INSUFFICIENT_BUFFER when the configuration
  // changed while it was read.
  virtual std::expected<std::vector<DisplayPath>, std::uint32_t> query_display_config() const = 0;
  virtual std::expected<Point, std::uint32_t> get_cursor_pos() const = 0;
  virtual std::optional<Taskbar> taskbar_position() const = 0;
  // SHQueryUserNotificationState: whether the user may be disturbed now (a kQuns value); an
  // HRESULT on failure.
  virtual std::expected<std::uint32_t, std::int32_t> query_user_notification_state() const = 0;
  // GetDisplayConfigBufferSizes and QueryDisplayConfig over QDC_DATABASE_CURRENT: the current
  // topology (a kTopology value); ERROR_INSUFFICIENT_BUFFER (122) when the configuration grew
  // between the two calls, another error code when either fails.
  virtual std::expected<std::uint32_t, std::uint32_t> query_display_topology() const = 0;
};

}  // namespace qm::os

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/platform_error.h"
#include "core/placement/screen_geometry.h"

namespace qm::os {
class Monitors;
}  // namespace qm::os

namespace qm::platform {

// One monitor with the identity that settings store.
struct MonitorDescription {
  std::string device_name;    // the GDI device name
  std::string friendly_name;  // trimmed; empty when unknown
  std::optional<std::string> id;  // the display's device path
  bool internal = false;          // a built-in panel
  std::uint64_t monitor = 0;
  core::ScreenRect bounds;
  core::ScreenRect work_area;
  bool primary = false;
};

// What is stored when the user places a window by hand.
struct MonitorIdentity {
  std::string device_name;
  std::optional<std::string> id;
  core::ScreenRect work_area;
  friend bool operator==(const MonitorIdentity&, const MonitorIdentity&) = default;
};

// The monitor that matters for a placement, asked afresh of the system at every call. Every
// operation may run on any thread.
class ScreenMonitors {
 public:
  explicit ScreenMonitors(const os::Monitors& monitors) : monitors_(monitors) {}

  std::expected<core::MonitorContext, PlatformError> monitor_info_for(std::uint64_t monitor, std::int32_t pointer_x,
                                                                      std::int32_t pointer_y) const;
  std::expected<core::MonitorContext, PlatformError> monitor_of_rect(const core::ScreenRect& rect) const;
  std::expected<core::MonitorContext, PlatformError> monitor_at_cursor() const;
  // The primary monitor; "no primary monitor" when the system reports none.
  std::expected<core::MonitorContext, PlatformError> primary_monitor() const;
  // The cursor's position; "GetCursorPos" with the system's code when it cannot be read.
  std::expected<std::pair<std::int32_t, std::int32_t>, PlatformError> cursor_position() const;
  std::expected<core::MonitorContext, PlatformError> monitor_for_window(std::uint64_t window) const;
  std::vector<core::MonitorArea> list_monitors() const;
  std::vector<MonitorDescription> describe_monitors() const;
  std::optional<MonitorIdentity> monitor_identity_of_window(std::uint64_t window) const;
  std::optional<core::MonitorContext> monitor_for_saved_position(const std::string& device_name,
                                                                 const std::optional<std::string>& id,
                                                                 const core::ScreenRect& work_area) const;
  std::optional<core::MonitorContext> monitor_for_saved_monitor(const std::string& id,
                                                                const std::string& friendly_name) const;
  // 1 x 20 pixels at the pointer: the caret when none can be found.
  core::ScreenRect pointer_caret_rect() const;

 private:
  // The pointer, 0, 0 when it cannot be read.
  std::pair<std::int32_t, std::int32_t> pointer_or_origin() const;
  std::optional<core::MonitorContext> context_of(const MonitorDescription& found) const;

  const os::Monitors& monitors_;
};

}  // namespace qm::platform

#include "platform/screen/screen_monitors.h"

#include <map>

#include "base/utf8.h"
#include "os/monitors.h"
#include "os/system_errors.h"

namespace qm::platform {

namespace {

// The display configuration changes while it is read at most this many times in a row.
constexpr int kDisplayConfigAttempts = 3;
constexpr std::int32_t kCaretWidth = 1;
constexpr std::int32_t kCaretHeight = 20;

core::ScreenRect screen_rect_of(const os::Rect& r) { return {r.left, r.top, r.width(), r.height()}; }

struct DisplayIdentity {
  std::string friendly_name;
  std::optional<std::string> id;
  bool internal = false;
};

bool internal_technology(std::uint32_t technology) {
  return technology == os::kOutputTechnologyLvds || technology == os::kOutputTechnologyDisplayPortEmbedded ||
         technology == os::kOutputTechnologyUdiEmbedded || technology == os::kOutputTechnologyInternal;
}

std::string up_to_nul(const std::string& text) { return text.substr(0, text.find('\0')); }

// GDI device name to the display's identity; the first path of a source wins. Empty when the
// configuration cannot be read.
std::map<std::string, DisplayIdentity> display_identities(const os::Monitors& monitors) {
  std::map<std::string, DisplayIdentity> table;
  for (int attempt = 0; attempt < kDisplayConfigAttempts; ++attempt) {
    auto paths = monitors.query_display_config();
    if (!paths) {
      if (paths.error() == os::kErrorInsufficientBuffer) continue;
      return table;
    }
    for (const os::DisplayPath& path : *paths) {
      if (!path.source_device_name || table.contains(up_to_nul(*path.source_device_name))) continue;
      if (!path.target) continue;
      std::string id = up_to_nul(path.target->device_path);
      table.emplace(up_to_nul(*path.source_device_name),
                    DisplayIdentity{std::string(trim_unicode(up_to_nul(path.target->friendly_name))),
                                    id.empty() ? std::nullopt : std::optional(std::move(id)),
                                    internal_technology(path.target->output_technology)});
    }
    return table;
  }
  return table;
}

}  // namespace

std::pair<std::int32_t, std::int32_t> ScreenMonitors::pointer_or_origin() const {
  auto pos = monitors_.get_cursor_pos();
  return pos ? std::pair{pos->x, pos->y} : std::pair{0, 0};
}

std::expected<core::MonitorContext, PlatformError> ScreenMonitors::monitor_info_for(std::uint64_t monitor,
                                                                                    std::int32_t pointer_x,
                                                                                    std::int32_t pointer_y) const {
  auto info = monitors_.get_monitor_info(monitor);
  if (!info)
    return std::unexpected(
        PlatformError::win32("GetMonitorInfoW", hresult_from_last_error(static_cast<std::int32_t>(info.error()))));
  auto dpi = monitors_.get_dpi_for_monitor(monitor);
  const std::uint32_t effective = dpi && *dpi != 0 ? *dpi : core::kUnscaledDpi;
  return core::MonitorContext{std::nullopt, pointer_x, pointer_y, screen_rect_of(info->work), effective};
}

std::expected<core::MonitorContext, PlatformError> ScreenMonitors::monitor_of_rect(const core::ScreenRect& rect) const {
  auto [px, py] = pointer_or_origin();
  const std::int64_t cx = std::int64_t{rect.x} + rect.width / 2;
  const std::int64_t cy = std::int64_t{rect.y} + rect.height / 2;
  const os::Hmonitor monitor =
      monitors_.monitor_from_point({core::saturate_i32(cx), core::saturate_i32(cy)}, os::kMonitorDefaultToNearest);
  if (monitor == 0) return std::unexpected(PlatformError::other("no monitor near the rectangle"));
  return monitor_info_for(monitor, px, py);
}

std::expected<core::MonitorContext, PlatformError> ScreenMonitors::monitor_at_cursor() const {
  auto pos = monitors_.get_cursor_pos();
  if (!pos)
    return std::unexpected(
        PlatformError::win32("GetCursorPos", hresult_from_last_error(static_cast<std::int32_t>(pos.error()))));
  const os::Hmonitor monitor = monitors_.monitor_from_point(*pos, os::kMonitorDefaultToNearest);
  if (monitor == 0) return std::unexpected(PlatformError::other("no monitor near the cursor"));
  return monitor_info_for(monitor, pos->x, pos->y);
}

std::expected<core::MonitorContext, PlatformError> ScreenMonitors::primary_monitor() const {
  auto [px, py] = pointer_or_origin();
  for (os::Hmonitor monitor : monitors_.enum_display_monitors()) {
    auto info = monitors_.get_monitor_info(monitor);
    if (info && info->primary) return monitor_info_for(monitor, px, py);
  }
  return std::unexpected(PlatformError::other("no primary monitor"));
}

std::expected<std::pair<std::int32_t, std::int32_t>, PlatformError> ScreenMonitors::cursor_position() const {
  auto pos = monitors_.get_cursor_pos();
  if (!pos)
    return std::unexpected(
        PlatformError::win32("GetCursorPos", hresult_from_last_error(static_cast<std::int32_t>(pos.error()))));
  return std::pair{pos->x, pos->y};
}

std::expected<core::MonitorContext, PlatformError> ScreenMonitors::monitor_for_window(std::uint64_t window) const {
  auto [px, py] = pointer_or_origin();
  const os::Hmonitor monitor = monitors_.monitor_from_window(window, os::kMonitorDefaultToNearest);
  if (monitor == 0) return std::unexpected(PlatformError::other("no monitor for the window"));
  return monitor_info_for(monitor, px, py);
}

std::vector<core::MonitorArea> ScreenMonitors::list_monitors() const {
  std::vector<core::MonitorArea> areas;
  for (os::Hmonitor monitor : monitors_.enum_display_monitors()) {
    auto info = monitors_.get_monitor_info(monitor);
    if (info) areas.push_back({screen_rect_of(info->monitor), screen_rect_of(info->work)});
  }
  return areas;
}

std::vector<MonitorDescription> ScreenMonitors::describe_monitors() const {
  const std::vector<os::Hmonitor> handles = monitors_.enum_display_monitors();
  std::map<std::string, DisplayIdentity> identities = display_identities(monitors_);
  std::vector<MonitorDescription> out;
  for (os::Hmonitor monitor : handles) {
    auto info = monitors_.get_monitor_info(monitor);
    if (!info) continue;
    MonitorDescription d{up_to_nul(info->device_name), {}, std::nullopt, false, monitor,
                         screen_rect_of(info->monitor), screen_rect_of(info->work), info->primary};
    // Taken out, so a second monitor reporting the same device name gets no identity.
    if (auto node = identities.extract(d.device_name)) {
      d.friendly_name = std::move(node.mapped().friendly_name);
      d.id = std::move(node.mapped().id);
      d.internal = node.mapped().internal;
    }
    out.push_back(std::move(d));
  }
  return out;
}

std::optional<MonitorIdentity> ScreenMonitors::monitor_identity_of_window(std::uint64_t window) const {
  const os::Hmonitor monitor = monitors_.monitor_from_window(window, os::kMonitorDefaultToNearest);
  if (monitor == 0) return std::nullopt;
  for (const MonitorDescription& d : describe_monitors())
    if (d.monitor == monitor) return MonitorIdentity{d.device_name, d.id, d.work_area};
  return std::nullopt;
}

std::optional<core::MonitorContext> ScreenMonitors::context_of(const MonitorDescription& found) const {
  auto [px, py] = pointer_or_origin();
  auto context = monitor_info_for(found.monitor, px, py);
  if (!context) return std::nullopt;
  return *context;
}

std::optional<core::MonitorContext> ScreenMonitors::monitor_for_saved_position(
    const std::string& device_name, const std::optional<std::string>& id, const core::ScreenRect& work_area) const {
  const std::vector<MonitorDescription> all = describe_monitors();
  auto first = [&](auto matches) -> const MonitorDescription* {
    for (const MonitorDescription& d : all)
      if (matches(d)) return &d;
    return nullptr;
  };
  const MonitorDescription* found = nullptr;
  if (id) found = first([&](const MonitorDescription& d) { return d.id == id; });
  if (!found)
    found = first([&](const MonitorDescription& d) { return d.device_name == device_name && d.work_area == work_area; });
  if (!found) found = first([&](const MonitorDescription& d) { return d.work_area == work_area; });
  if (!found) return std::nullopt;
  return context_of(*found);
}

std::optional<core::MonitorContext> ScreenMonitors::monitor_for_saved_monitor(const std::string& id,
                                                                              const std::string& friendly_name) const {
  const std::vector<MonitorDescription> all = describe_monitors();
  for (const MonitorDescription& d : all)
    if (d.id ? *d.id == id : d.device_name == id) return context_of(d);
  if (friendly_name.empty()) return std::nullopt;
  const MonitorDescription* named = nullptr;
  for (const MonitorDescription& d : all) {
    if (d.friendly_name != friendly_name) continue;
    if (named) return std::nullopt;  // two monitors of that name: neither is the one
    named = &d;
  }
  if (!named) return std::nullopt;
  return context_of(*named);
}

core::ScreenRect ScreenMonitors::pointer_caret_rect() const {
  auto [px, py] = pointer_or_origin();
  return {px, py, kCaretWidth, kCaretHeight};
}

}  // namespace qm::platform

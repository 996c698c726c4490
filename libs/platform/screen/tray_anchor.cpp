#include "platform/screen/tray_anchor.h"

#include <vector>

#include "os/monitors.h"
#include "os/windows.h"
#include "base/expected_macros.h"

namespace qm::platform {

namespace {

std::optional<core::ScreenRect> notification_area(const os::Windows& windows) {
  const os::Hwnd tray = windows.find_window_ex(0, 0, "Shell_TrayWnd", std::nullopt);
  if (tray == 0) return std::nullopt;
  const os::Hwnd notify = windows.find_window_ex(tray, 0, "TrayNotifyWnd", std::nullopt);
  if (notify == 0) return std::nullopt;
  auto r = windows.get_window_rect(notify);
  if (!r) return std::nullopt;
  return core::ScreenRect{r->left, r->top, r->width(), r->height()};
}

std::optional<os::Point> centre_of(const std::optional<core::ScreenRect>& r) {
  if (!r || r->width <= 0 || r->height <= 0) return std::nullopt;
  return os::Point{core::saturate_i32(std::int64_t{r->x} + r->width / 2),
                   core::saturate_i32(std::int64_t{r->y} + r->height / 2)};
}

os::Point tray_end(const TaskbarPlace& taskbar) {
  const core::ScreenRect& r = taskbar.rect;
  const bool vertical = taskbar.side == core::TaskbarSide::kLeft || taskbar.side == core::TaskbarSide::kRight;
  if (vertical) return {core::saturate_i32(std::int64_t{r.x} + r.width / 2), core::saturate_i32(core::bottom_of(r) - 1)};
  return {core::saturate_i32(core::right_of(r) - 1), core::saturate_i32(std::int64_t{r.y} + r.height / 2)};
}

core::ScreenRect narrowed(const core::ScreenRect& work, const std::optional<TaskbarPlace>& taskbar) {
  return taskbar ? core::narrow_by_taskbar(work, taskbar->side, taskbar->rect) : work;
}

// The first point that lies on a monitor, with that monitor.
std::optional<std::pair<os::Point, core::MonitorContext>> first_on_a_monitor(const ScreenMonitors& screen,
                                                                             const os::Monitors& monitors,
                                                                             const std::vector<os::Point>& points) {
  const auto pointer = monitors.get_cursor_pos().value_or(os::Point{});
  for (const os::Point& point : points) {
    const os::Hmonitor monitor = monitors.monitor_from_point(point, os::kMonitorDefaultToNull);
    if (monitor == 0) continue;
    auto context = screen.monitor_info_for(monitor, pointer.x, pointer.y);
    if (context) return std::pair{point, *context};
  }
  return std::nullopt;
}

}  // namespace

std::optional<TaskbarPlace> taskbar_place(const os::Monitors& monitors) {
  auto taskbar = monitors.taskbar_position();
  if (!taskbar) return std::nullopt;
  const auto edge = static_cast<std::uint32_t>(taskbar->edge);
  if (edge > 3) return std::nullopt;
  const os::Rect& r = taskbar->rect;
  return TaskbarPlace{static_cast<core::TaskbarSide>(edge), {r.left, r.top, r.width(), r.height()}};
}

std::expected<core::TrayAnchor, PlatformError> tray_icon_anchor(const ScreenMonitors& screen, const os::Monitors& monitors,
                                                                const os::Windows& windows,
                                                                std::optional<std::uint64_t> window,
                                                                std::optional<core::ScreenRect> icon_rect) {
  const std::optional<TaskbarPlace> taskbar = taskbar_place(monitors);
  std::vector<os::Point> candidates;
  if (auto p = centre_of(icon_rect)) candidates.push_back(*p);
  if (auto p = centre_of(notification_area(windows))) candidates.push_back(*p);
  if (taskbar) candidates.push_back(tray_end(*taskbar));

  const auto tray = first_on_a_monitor(screen, monitors, candidates);

  std::expected<core::MonitorContext, PlatformError> context =
      window ? screen.monitor_for_window(*window) : std::unexpected(PlatformError::other("no window"));
  if (!context) context = screen.monitor_at_cursor();
  if (!context) return std::unexpected(context.error());
  context->work_area = narrowed(context->work_area, taskbar);

  core::Corner corner = core::Corner::kBottomRight;
  if (tray) corner = core::corner_of_point(narrowed(tray->second.work_area, taskbar), tray->first.x, tray->first.y);
  return core::TrayAnchor{*context, corner};
}

std::expected<core::TrayAnchor, PlatformError> notification_area_anchor(const ScreenMonitors& screen,
                                                                       const os::Monitors& monitors,
                                                                       const os::Windows& windows,
                                                                       std::optional<std::uint64_t> fallback) {
  const std::optional<TaskbarPlace> taskbar = taskbar_place(monitors);
  std::vector<os::Point> candidates;
  if (auto p = centre_of(notification_area(windows))) candidates.push_back(*p);
  if (taskbar) candidates.push_back(tray_end(*taskbar));
  if (auto tray = first_on_a_monitor(screen, monitors, candidates)) {
    core::MonitorContext context = tray->second;
    context.work_area = narrowed(context.work_area, taskbar);
    return core::TrayAnchor{context, core::corner_of_point(context.work_area, tray->first.x, tray->first.y)};
  }
  if (!fallback || *fallback == 0) return std::unexpected(PlatformError::other("no monitor for the notice window"));
  QM_ASSIGN_OR_RETURN(auto context, screen.monitor_for_window(*fallback));
  context.work_area = narrowed(context.work_area, taskbar);
  return core::TrayAnchor{context, core::Corner::kBottomRight};
}

}  // namespace qm::platform

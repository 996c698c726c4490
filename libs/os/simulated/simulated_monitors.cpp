#include "os/simulated/simulated_monitors.h"

#include <algorithm>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"

namespace qm::os {

namespace {

constexpr std::uint32_t kDefaultDpi = 96;

MonitorLayout first_monitor() {
  MonitorLayout layout;
  layout.bounds = {0, 0, 1920, 1080};
  layout.work = {0, 0, 1920, 1040};
  layout.primary = true;
  layout.device_name = R"(\\.\DISPLAY1)";
  layout.friendly_name = "Generic PnP Monitor";
  layout.device_path = R"(\\?\DISPLAY#SIM0001#1&1a2b3c4d&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
  return layout;
}

std::int64_t distance_squared(Point p, const Rect& r) {
  auto axis = [](std::int64_t v, std::int64_t low, std::int64_t high) -> std::int64_t {
    if (v < low) return low - v;
    if (v >= high) return v - high + 1;
    return 0;
  };
  std::int64_t dx = axis(p.x, r.left, r.right), dy = axis(p.y, r.top, r.bottom);
  return dx * dx + dy * dy;
}

std::int64_t overlap_area(const Rect& a, const Rect& b) {
  std::int64_t w = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  std::int64_t h = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

SimulatedMonitors::SimulatedMonitors(Desktop& desktop) : desktop_(desktop) {
  add_monitor(first_monitor());
  taskbar_ = Taskbar{TaskbarEdge::kBottom, {0, 1040, 1920, 1080}};
}

std::vector<Hmonitor> SimulatedMonitors::enum_display_monitors() const {
  std::lock_guard lock(mutex_);
  std::vector<Hmonitor> out;
  for (const auto& [handle, layout] : monitors_) out.push_back(handle);
  return out;
}

std::expected<MonitorInfo, std::uint32_t> SimulatedMonitors::get_monitor_info(Hmonitor monitor) const {
  std::lock_guard lock(mutex_);
  auto it = monitors_.find(monitor);
  if (it == monitors_.end() || it->second.info_fails) return std::unexpected(kErrorInvalidMonitorHandle);
  const MonitorLayout& s = it->second;
  return MonitorInfo{s.bounds, s.work, s.primary && !no_primary_, s.device_name};
}

Hmonitor SimulatedMonitors::nearest_locked(Point point) const {
  Hmonitor best = 0;
  std::int64_t best_distance = 0;
  for (const auto& [handle, layout] : monitors_) {
    std::int64_t d = distance_squared(point, layout.bounds);
    if (best == 0 || d < best_distance) best = handle, best_distance = d;
  }
  return best;
}

Hmonitor SimulatedMonitors::fallback_locked(std::uint32_t flags, Point near) const {
  if (flags == kMonitorDefaultToNearest) return nearest_locked(near);
  if (flags == kMonitorDefaultToPrimary)
    for (const auto& [handle, layout] : monitors_)
      if (layout.primary) return handle;
  return 0;
}

Hmonitor SimulatedMonitors::monitor_from_point(Point point, std::uint32_t flags) const {
  std::lock_guard lock(mutex_);
  for (const auto& [handle, layout] : monitors_)
    if (layout.bounds.contains(point)) return handle;
  return fallback_locked(flags, point);
}

Hmonitor SimulatedMonitors::monitor_from_rect(const Rect& rect, std::uint32_t flags) const {
  std::lock_guard lock(mutex_);
  Hmonitor best = 0;
  std::int64_t best_area = 0;
  for (const auto& [handle, layout] : monitors_) {
    std::int64_t area = overlap_area(rect, layout.bounds);
    if (area > best_area) best = handle, best_area = area;
  }
  if (best) return best;
  Point centre{static_cast<std::int32_t>((std::int64_t{rect.left} + rect.right) / 2),
               static_cast<std::int32_t>((std::int64_t{rect.top} + rect.bottom) / 2)};
  return fallback_locked(flags, centre);
}

Hmonitor SimulatedMonitors::monitor_from_window(Hwnd window, std::uint32_t flags) const {
  auto rect = desktop_.windows().get_window_rect(window);  // before taking this facility's lock
  if (!rect) {
    std::lock_guard lock(mutex_);
    return flags == kMonitorDefaultToNull ? 0 : fallback_locked(kMonitorDefaultToPrimary, {});
  }
  return monitor_from_rect(*rect, flags);
}

std::expected<std::uint32_t, std::int32_t> SimulatedMonitors::get_dpi_for_monitor(Hmonitor monitor) const {
  std::lock_guard lock(mutex_);
  auto it = monitors_.find(monitor);
  if (it == monitors_.end()) return std::unexpected(kEInvalidArg);
  return it->second.dpi;
}

std::expected<std::vector<DisplayPath>, std::uint32_t> SimulatedMonitors::query_display_config() const {
  std::lock_guard lock(mutex_);
  if (!config_failures_.empty()) {
    std::uint32_t error = config_failures_.front();
    config_failures_.pop_front();
    return std::unexpected(error);
  }
  std::vector<DisplayPath> paths;
  for (const auto& [handle, layout] : monitors_) {
    DisplayPath path;
    if (!layout.source_name_fails) path.source_device_name = layout.device_name;
    if (!layout.target_name_fails) path.target = DisplayTarget{layout.friendly_name, layout.device_path, layout.output_technology};
    paths.push_back(std::move(path));
  }
  return paths;
}

std::expected<Point, std::uint32_t> SimulatedMonitors::get_cursor_pos() const {
  std::lock_guard lock(mutex_);
  if (cursor_failure_) return std::unexpected(*cursor_failure_);
  if (const PointerStep* step = due_step_locked()) return step->point;
  return cursor_;
}

const PointerStep* SimulatedMonitors::due_step_locked() const {
  if (script_.empty()) return nullptr;
  const std::uint64_t now = desktop_.clock().tick_count64();
  const std::uint64_t elapsed = now > script_start_ ? now - script_start_ : 0;
  const PointerStep* due = &script_.front();
  for (const PointerStep& step : script_)
    if (static_cast<std::uint64_t>(step.after.count()) <= elapsed) due = &step;
  return due;
}

void SimulatedMonitors::script_pointer(std::vector<PointerStep> steps) {
  std::lock_guard lock(mutex_);
  if (const PointerStep* step = due_step_locked()) cursor_ = step->point;
  std::stable_sort(steps.begin(), steps.end(), [](const PointerStep& a, const PointerStep& b) { return a.after < b.after; });
  script_ = std::move(steps);
  script_start_ = desktop_.clock().tick_count64();
}

std::optional<PointerButtons> SimulatedMonitors::scripted_buttons() const {
  std::lock_guard lock(mutex_);
  const PointerStep* step = due_step_locked();
  if (!step) return std::nullopt;
  return step->buttons;
}

std::optional<Taskbar> SimulatedMonitors::taskbar_position() const {
  std::lock_guard lock(mutex_);
  return taskbar_;
}

Hmonitor SimulatedMonitors::add_monitor(MonitorLayout layout) {
  std::lock_guard lock(mutex_);
  if (layout.primary)
    for (auto& [handle, other] : monitors_) other.primary = false;
  if (monitors_.empty()) layout.primary = true;
  Hmonitor handle = next_++;
  monitors_.emplace(handle, std::move(layout));
  return handle;
}

void SimulatedMonitors::remove_monitor(Hmonitor monitor) {
  std::lock_guard lock(mutex_);
  auto it = monitors_.find(monitor);
  if (it == monitors_.end()) return;
  bool was_primary = it->second.primary;
  monitors_.erase(it);
  if (was_primary && !monitors_.empty()) monitors_.begin()->second.primary = true;
}

void SimulatedMonitors::update_monitor(Hmonitor monitor, MonitorLayout layout) {
  std::lock_guard lock(mutex_);
  auto it = monitors_.find(monitor);
  if (it == monitors_.end()) return;
  if (layout.primary)
    for (auto& [handle, other] : monitors_) other.primary = false;
  bool keep_primary = it->second.primary && !layout.primary;
  it->second = std::move(layout);
  if (keep_primary) it->second.primary = true;
}

void SimulatedMonitors::report_no_primary(bool on) {
  std::lock_guard lock(mutex_);
  no_primary_ = on;
}

Hmonitor SimulatedMonitors::primary_monitor() const {
  std::lock_guard lock(mutex_);
  for (const auto& [handle, layout] : monitors_)
    if (layout.primary) return handle;
  return 0;
}

void SimulatedMonitors::set_cursor(Point point) {
  std::lock_guard lock(mutex_);
  cursor_ = point;
}

void SimulatedMonitors::set_cursor_failure(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  cursor_failure_ = error;
}

void SimulatedMonitors::set_taskbar(std::optional<Taskbar> taskbar) {
  std::lock_guard lock(mutex_);
  taskbar_ = taskbar;
}

void SimulatedMonitors::fail_display_config(std::vector<std::uint32_t> errors) {
  std::lock_guard lock(mutex_);
  config_failures_.assign(errors.begin(), errors.end());
}

std::expected<std::uint32_t, std::int32_t> SimulatedMonitors::query_user_notification_state() const {
  std::lock_guard lock(mutex_);
  return notification_state_;
}

std::expected<std::uint32_t, std::uint32_t> SimulatedMonitors::query_display_topology() const {
  std::lock_guard lock(mutex_);
  if (!topology_failures_.empty()) {
    const std::uint32_t error = topology_failures_.front();
    topology_failures_.pop_front();
    return std::unexpected(error);
  }
  return topology_;
}

void SimulatedMonitors::set_user_notification_state(std::expected<std::uint32_t, std::int32_t> state) {
  std::lock_guard lock(mutex_);
  notification_state_ = state;
}

void SimulatedMonitors::set_display_topology(std::uint32_t topology) {
  std::lock_guard lock(mutex_);
  topology_ = topology;
}

void SimulatedMonitors::fail_display_topology(std::vector<std::uint32_t> errors) {
  std::lock_guard lock(mutex_);
  topology_failures_.assign(errors.begin(), errors.end());
}

std::uint32_t SimulatedMonitors::dpi_near(const Rect& rect) const {
  Hmonitor monitor = monitor_from_rect(rect, kMonitorDefaultToNearest);
  auto dpi = get_dpi_for_monitor(monitor);
  return dpi && *dpi ? *dpi : kDefaultDpi;
}

Point SimulatedMonitors::cursor() const {
  std::lock_guard lock(mutex_);
  if (const PointerStep* step = due_step_locked()) return step->point;
  return cursor_;
}

}  // namespace qm::os

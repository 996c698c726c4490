#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "os/monitors.h"

namespace qm::os {

class Desktop;

// One monitor of the simulated desktop, as a test sets it up.
struct MonitorLayout {
  Rect bounds;
  Rect work;
  std::uint32_t dpi = 96;
  bool primary = false;
  std::string device_name;
  std::string friendly_name;
  std::string device_path;
  std::uint32_t output_technology = kOutputTechnologyHdmi;
  // Faults of the system's reports about this monitor.
  bool info_fails = false;
  bool source_name_fails = false;
  bool target_name_fails = false;
};

// The mouse buttons a scripted pointer holds.
struct PointerButtons {
  bool left = false;
  bool right = false;
  friend bool operator==(const PointerButtons&, const PointerButtons&) = default;
};

// One step of a scripted pointer: from `after` on (since the script began, on the desktop's
// clock) the cursor stands at `point` with `buttons` held.
struct PointerStep {
  std::chrono::milliseconds after{0};
  Point point;
  PointerButtons buttons;
};

// Starts with one primary 1920 x 1080 monitor at 96 DPI, its taskbar along the bottom (40
// pixels, outside the work area) and the cursor in its middle.
class SimulatedMonitors final : public Monitors {
 public:
  explicit SimulatedMonitors(Desktop& desktop);

  std::vector<Hmonitor> enum_display_monitors() const override;
  std::expected<MonitorInfo, std::uint32_t> get_monitor_info(Hmonitor monitor) const override;
  Hmonitor monitor_from_point(Point point, std::uint32_t flags) const override;
  Hmonitor monitor_from_rect(const Rect& rect, std::uint32_t flags) const override;
  Hmonitor monitor_from_window(Hwnd window, std::uint32_t flags) const override;
  std::expected<std::uint32_t, std::int32_t> get_dpi_for_monitor(Hmonitor monitor) const override;
  std::expected<std::vector<DisplayPath>, std::uint32_t> query_display_config() const override;
  std::expected<Point, std::uint32_t> get_cursor_pos() const override;
  std::optional<Taskbar> taskbar_position() const override;
  std::expected<std::uint32_t, std::int32_t> query_user_notification_state() const override;
  std::expected<std::uint32_t, std::uint32_t> query_display_topology() const override;

  // The user plugs in, unplugs and rearranges monitors. The primary monitor is always one:
  // adding a primary one demotes the old one; removing the primary promotes the first left.
  Hmonitor add_monitor(MonitorLayout layout);
  void remove_monitor(Hmonitor monitor);
  void update_monitor(Hmonitor monitor, MonitorLayout layout);
  // The primary monitor.
  Hmonitor primary_monitor() const;
  // While set, the system names no monitor primary (as it may during a display change).
  void report_no_primary(bool on);
  void set_cursor(Point point);
  // The user's hand over the desktop's clock: from now on reads of the cursor and of the mouse
  // buttons' key state answer the script's step that is due (before the first: the first; after
  // the last: the last), so a polling loop that sleeps on the desktop's clock sees the drag as
  // scripted. An empty script ends it; the cursor stays where the script left it.
  void script_pointer(std::vector<PointerStep> steps);
  // The buttons the running script holds; none without a script.
  std::optional<PointerButtons> scripted_buttons() const;
  // Makes cursor reads fail with `error` until cleared.
  void set_cursor_failure(std::optional<std::uint32_t> error);
  void set_taskbar(std::optional<Taskbar> taskbar);
  // The next display-configuration queries answer these errors, one each.
  void fail_display_config(std::vector<std::uint32_t> errors);
  // The user presents, plays full screen or is away: the notification state the shell reports
  // (kQunsAcceptsNotifications at first), or an HRESULT its query fails with.
  void set_user_notification_state(std::expected<std::uint32_t, std::int32_t> state);
  // The displays show one picture (kTopologyClone), extend the desktop (kTopologyExtend, at first)
  // ...; and the next topology queries answer these errors, one each.
  void set_display_topology(std::uint32_t topology);
  void fail_display_topology(std::vector<std::uint32_t> errors);

  // For the other facilities: the DPI of the monitor nearest the rectangle (96 when it reports
  // none), and the cursor regardless of injected read failures.
  std::uint32_t dpi_near(const Rect& rect) const;
  Point cursor() const;

 private:
  Hmonitor nearest_locked(Point point) const;
  Hmonitor fallback_locked(std::uint32_t flags, Point near) const;

  Desktop& desktop_;
  mutable std::mutex mutex_;
  std::map<Hmonitor, MonitorLayout> monitors_;  // handles grow, so this is the system's order
  Hmonitor next_ = 0x10001;
  Point cursor_{960, 540};
  std::vector<PointerStep> script_;
  std::uint64_t script_start_ = 0;  // the tick count when the script began
  const PointerStep* due_step_locked() const;
  std::optional<std::uint32_t> cursor_failure_;
  std::optional<Taskbar> taskbar_;
  bool no_primary_ = false;
  mutable std::deque<std::uint32_t> config_failures_;
  std::expected<std::uint32_t, std::int32_t> notification_state_{kQunsAcceptsNotifications};
  std::uint32_t topology_ = kTopologyExtend;
  mutable std::deque<std::uint32_t> topology_failures_;
};

}  // namespace qm::os

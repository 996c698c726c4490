#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/field_scan/field_search.h"
#include "platform/field_scan/marked_fields.h"
#include "platform/field_scan/scan_pass.h"

namespace qm::os {
class DesktopClock;
class Monitors;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// One pick's scan: its callables, shared with the pick, called on the scan thread only.
struct FieldScanJob {
  std::shared_ptr<std::function<std::uint8_t(std::uint64_t)>> window_filter;
  std::shared_ptr<std::function<std::optional<PageFieldAnswer>(std::uint64_t)>> page_fields;
  // No list: UI Automation is not available.
  std::shared_ptr<std::function<void(std::optional<std::vector<MarkedField>>, std::uint64_t)>> sink;
  std::uint64_t generation = 0;
};

// What the scan reads the screen through.
struct FieldScanSystem {
  const os::Windows& windows;
  const os::Monitors& monitors;
  os::DesktopClock& clock;
  std::uint32_t own_process_id = 0;
};

inline constexpr std::chrono::milliseconds kScanPassBudget{2000};
inline constexpr std::chrono::milliseconds kScanPassEvery{800};
inline constexpr std::chrono::milliseconds kScanPassGap{200};
inline constexpr std::chrono::milliseconds kScanPauseStep{30};

// A job's passes and what they keep between them: window kinds, fields, schedules and the last
// list published.
class FieldScanPasses {
 public:
  FieldScanPasses(const FieldScanSystem& system, const FieldSearch& search, FieldScanJob job);

  std::uint64_t generation() const { return job_.generation; }
  // Whether the pick that owns the scan is still this job's.
  bool current() const;
  std::chrono::steady_clock::time_point next_due() const { return next_due_; }
  std::uint32_t passes() const { return pass_; }
  // Takes stock of the windows, searches at most six of them within the budget and publishes
  // the marked fields when they changed.
  void run_pass();

 private:
  std::uint8_t kind_of(std::uint64_t window);
  // Waits while the scan is paused, leaving the desktop's clock alone; the time spent.
  std::chrono::steady_clock::duration wait_out_pause();
  void publish(std::span<const VisibleWindow> visible, std::span<const MonitorArea> monitors);

  FieldScanSystem system_;
  const FieldSearch& search_;
  FieldScanJob job_;
  std::uint32_t pass_ = 0;
  std::chrono::steady_clock::time_point next_due_{};
  std::map<std::uint64_t, std::uint8_t> kinds_;
  FieldCache fields_;
  WindowSchedules schedules_;
  MarkedFieldPublication publication_;
};

}  // namespace qm::platform

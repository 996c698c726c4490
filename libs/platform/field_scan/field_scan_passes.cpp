#include "platform/field_scan/field_scan_passes.h"

#include <algorithm>
#include <set>

#include "os/desktop_clock.h"
#include "os/monitors.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/field_scan/field_scan_state.h"
#include "platform/field_scan/scan_inventory.h"
#include "platform/field_scan/window_search.h"

namespace qm::platform {
namespace {

void heartbeat() { field_scan_state().write_scan_heartbeat(scan_clock_ms()); }

}  // namespace

FieldScanPasses::FieldScanPasses(const FieldScanSystem& system, const FieldSearch& search, FieldScanJob job)
    : system_(system), search_(search), job_(std::move(job)) {}

bool FieldScanPasses::current() const { return field_scan_state().active_token() == job_.generation; }

std::uint8_t FieldScanPasses::kind_of(std::uint64_t window) {
  if (const auto known = kinds_.find(window); known != kinds_.end()) return known->second;
  const std::uint8_t kind = job_.window_filter ? (*job_.window_filter)(window) : kWindowKindIgnore;
  heartbeat();
  kinds_[window] = kind;
  return kind;
}

std::chrono::steady_clock::duration FieldScanPasses::wait_out_pause() {
  const auto start = system_.clock.steady_now();
  for (;;) {
    const auto until = field_scan_state().scan_pause_until();
    if (!until || system_.clock.steady_now() >= *until || !current()) break;
    heartbeat();
    field_scan_state().wait_for_pause_change(kScanPauseStep);
  }
  return system_.clock.steady_now() - start;
}

void FieldScanPasses::publish(std::span<const VisibleWindow> visible, std::span<const MonitorArea> monitors) {
  if (!current()) return;
  std::vector<MarkedField> list = build_marked_fields(visible, fields_, monitors);
  if (publication_.take(list) && job_.sink) (*job_.sink)(std::move(list), job_.generation);
}

void FieldScanPasses::run_pass() {
  const auto start = system_.clock.steady_now();
  ++pass_;
  const std::vector<MonitorArea> monitors = field_scan_monitors(system_.monitors);
  const std::vector<ScanWindow> inventory = take_window_inventory(system_.windows);
  heartbeat();
  const std::vector<VisibleWindow> visible = build_visible_list(
      inventory, system_.own_process_id, monitors, [this](std::uint64_t window) { return kind_of(window) != 0; });

  const os::Hwnd foreground_window = system_.windows.get_ancestor(system_.windows.get_foreground_window(), os::kGaRoot);
  const std::optional<std::uint64_t> foreground =
      foreground_window != 0 ? std::optional<std::uint64_t>(foreground_window) : std::nullopt;
  std::optional<ScanPoint> cursor;
  if (const auto point = system_.monitors.get_cursor_pos()) cursor = ScanPoint{point->x, point->y};
  const std::optional<std::uint64_t> hovered = hovered_window(visible, cursor);

  std::set<std::uint64_t> searchable, present;
  for (const VisibleWindow& window : visible) {
    if (window.searchable) searchable.insert(window.handle);
  }
  for (const ScanWindow& window : inventory) present.insert(window.handle);
  std::erase_if(fields_, [&](const auto& entry) { return !searchable.contains(entry.first); });
  std::erase_if(schedules_, [&](const auto& entry) { return !present.contains(entry.first); });
  for (auto& [window, schedule] : schedules_) {
    if (!searchable.contains(window)) schedule.searched = false;
  }

  const std::vector<std::uint64_t> chosen = choose_windows(visible, schedules_, pass_, foreground, hovered);
  auto deadline = system_.clock.steady_now() + kScanPassBudget;
  bool budget_ended = false;
  for (const std::uint64_t window : chosen) {
    deadline += wait_out_pause();
    if (!current()) return;  // the pick is over: nothing more is published
    if (system_.clock.steady_now() > deadline) {
      budget_ended = true;
      break;
    }
    std::chrono::steady_clock::duration paused{};
    const WindowSearchContext context{search_, system_.windows,
                                      [this](std::uint64_t w) -> std::optional<PageFieldAnswer> {
                                        if (!job_.page_fields) return std::nullopt;
                                        return (*job_.page_fields)(w);
                                      },
                                      [&] {
                                        const auto waited = wait_out_pause();
                                        paused += waited;
                                        deadline += waited;
                                      },
                                      [this] { return current(); }};
    const auto searching = system_.clock.steady_now();
    const WindowSearchOutcome outcome = search_window_fields(context, window, kind_of(window), fields_);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(system_.clock.steady_now() - searching - paused);
    heartbeat();
    const auto entry = std::ranges::find(visible, window, &VisibleWindow::handle);
    update_window_schedule(schedules_[window], outcome, pass_, static_cast<std::uint64_t>(std::max<std::int64_t>(took.count(), 0)),
                           entry->bounds, foreground == window);
    publish(visible, monitors);
  }
  if (budget_ended || chosen.empty()) publish(visible, monitors);
  next_due_ = std::max(start + kScanPassEvery, system_.clock.steady_now() + kScanPassGap);
}

}  // namespace qm::platform

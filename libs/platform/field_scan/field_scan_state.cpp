#include "platform/field_scan/field_scan_state.h"

#include <algorithm>

#include "platform/field_scan/field_scan_thread.h"

namespace qm::platform {

void FieldScanState::begin(std::uint64_t token, std::optional<std::chrono::steady_clock::time_point> deadline) {
  active_.store(token);
  std::lock_guard lock(deadline_mutex_);
  deadline_ = deadline;
}

void FieldScanState::publish(FieldScanResult result) {
  std::lock_guard lock(results_mutex_);
  results_.push_back(result);
}

std::optional<FieldScanResult> FieldScanState::take_result() {
  std::lock_guard lock(results_mutex_);
  if (results_.empty()) return std::nullopt;
  FieldScanResult result = results_.front();
  results_.pop_front();
  return result;
}

std::optional<std::chrono::steady_clock::time_point> FieldScanState::deadline() const {
  std::lock_guard lock(deadline_mutex_);
  return deadline_;
}

void FieldScanState::cancel_field_scan(std::uint64_t token) {
  if (token != 0) {
    if (std::uint64_t expected = token; active_.compare_exchange_strong(expected, 0)) {
      (void)take_result();
      std::lock_guard lock(deadline_mutex_);
      deadline_.reset();
    }
    std::shared_ptr<FieldScanChannel> sender;
    {
      std::lock_guard lock(sender_mutex_);
      sender = sender_.lock();
    }
    if (sender) (void)sender->send(FieldScanChannel::Cancel{token});
  }
  set_scan_pause_until(std::nullopt);
}

void FieldScanState::set_scan_sender(std::weak_ptr<FieldScanChannel> sender) {
  std::lock_guard lock(sender_mutex_);
  sender_ = std::move(sender);
}

void FieldScanState::set_scan_pause_until(std::optional<std::chrono::steady_clock::time_point> until) {
  {
    std::lock_guard lock(pause_mutex_);
    pause_until_ = until;
    ++pause_changes_;
  }
  pause_changed_.notify_all();
}

void FieldScanState::wait_for_pause_change(std::chrono::milliseconds step) const {
  std::unique_lock lock(pause_mutex_);
  const std::uint64_t seen = pause_changes_;
  pause_changed_.wait_for(lock, step, [&] { return pause_changes_ != seen; });
}

std::optional<std::chrono::steady_clock::time_point> FieldScanState::scan_pause_until() const {
  std::lock_guard lock(pause_mutex_);
  return pause_until_;
}

bool FieldScanState::scan_stuck(std::int64_t now_ms) const {
  if (!scan_busy_.load()) return false;
  return std::max<std::int64_t>(now_ms - scan_heartbeat_.load(), 0) >= kScanStuckMs;
}

std::int64_t scan_clock_ms() {
  static const auto base = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - base).count();
}

FieldScanState& field_scan_state() {
  static FieldScanState state;
  return state;
}

void cancel_field_scan(std::uint64_t token) { field_scan_state().cancel_field_scan(token); }

}  // namespace qm::platform

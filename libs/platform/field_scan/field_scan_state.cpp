#include "platform/field_scan/field_scan_state.h"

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
  std::uint64_t expected = token;
  if (token == 0 || !active_.compare_exchange_strong(expected, 0)) return;
  (void)take_result();
  std::lock_guard lock(deadline_mutex_);
  deadline_.reset();
}

FieldScanState& field_scan_state() {
  static FieldScanState state;
  return state;
}

void cancel_field_scan(std::uint64_t token) { field_scan_state().cancel_field_scan(token); }

}  // namespace qm::platform

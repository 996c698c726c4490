#include "os/simulated/simulated_async_operation.h"

#include "os/system_errors.h"

namespace qm::os {

namespace {

// E_ILLEGAL_DELEGATE_ASSIGNMENT: a second completion handler.
constexpr std::int32_t kEIllegalDelegateAssignment = static_cast<std::int32_t>(0x80000018u);

}  // namespace

SimulatedAsyncOperation::SimulatedAsyncOperation(std::function<Outcome()> settle, bool ends_at_once)
    : settle_(std::move(settle)), ends_at_once_(ends_at_once) {}

void SimulatedAsyncOperation::settle_locked() {
  if (outcome_) return;
  outcome_ = settle_();
  settle_ = nullptr;
}

std::expected<std::uint32_t, std::int32_t> SimulatedAsyncOperation::status() {
  std::lock_guard lock(mutex_);
  if (ends_at_once_) settle_locked();
  if (!outcome_) return kAsyncStarted;
  return outcome_->has_value() ? kAsyncCompleted : kAsyncError;
}

std::expected<void, std::int32_t> SimulatedAsyncOperation::set_completed(std::function<void()> handler) {
  {
    std::lock_guard lock(mutex_);
    if (handler_set_) return std::unexpected(kEIllegalDelegateAssignment);
    handler_set_ = true;
    settle_locked();
  }
  if (handler) handler();
  return {};
}

std::expected<std::uint32_t, std::int32_t> SimulatedAsyncOperation::get_results() {
  std::lock_guard lock(mutex_);
  if (!outcome_) return std::unexpected(kEIllegalMethodCall);
  return *outcome_;
}

}  // namespace qm::os

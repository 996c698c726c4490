#include "os/simulated/simulated_com.h"

#include "os/clipboard_history.h"
#include "os/desktop_clock.h"
#include "os/kernel_events.h"
#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"

namespace qm::os {

std::int32_t SimulatedCom::co_initialize_ex(std::uint32_t coinit) {
  const Apartment wanted = (coinit & kCoinitApartmentThreaded) ? Apartment::kSingleThreaded : Apartment::kMultiThreaded;
  std::lock_guard lock(mutex_);
  if (failure_) return *failure_;
  ApartmentRecord& record = threads_[current_thread_id()];
  const bool inside = record.initialisations > record.uninitialisations;
  if (inside && record.apartment != wanted) return kRpcEChangedMode;
  record.apartment = wanted;
  ++record.initialisations;
  return inside ? kSFalse : kSOk;
}

void SimulatedCom::co_uninitialize() {
  std::lock_guard lock(mutex_);
  ApartmentRecord& record = threads_[current_thread_id()];
  if (record.initialisations == record.uninitialisations) {
    ++record.unbalanced;
    return;
  }
  ++record.uninitialisations;
}

std::expected<std::uint32_t, std::int32_t> SimulatedCom::co_wait_for_multiple_handles(
    std::uint32_t, std::uint32_t timeout_ms, std::span<const Handle> handles) {
  if (!events_ || !clock_) return std::unexpected(kEFail);
  auto answer = [&](std::uint32_t waited) -> std::expected<std::uint32_t, std::int32_t> {
    if (waited == kWaitTimeout) return std::unexpected(kRpcSCallPending);
    if (waited == kWaitFailed || waited >= handles.size()) return std::unexpected(kEFail);
    return waited - kWaitObject0;
  };
  if (clock_->mode() == ClockMode::kRealTime)
    return answer(events_->wait_for_multiple_objects(handles, false, timeout_ms));
  const std::uint32_t now = events_->wait_for_multiple_objects(handles, false, 0);
  if (now != kWaitTimeout) return answer(now);
  clock_->sleep_for(std::chrono::milliseconds(timeout_ms));
  return answer(events_->wait_for_multiple_objects(handles, false, 0));
}

std::optional<ApartmentRecord> SimulatedCom::apartment_of(std::uint32_t thread_id) const {
  std::lock_guard lock(mutex_);
  auto it = threads_.find(thread_id);
  if (it == threads_.end()) return std::nullopt;
  return it->second;
}

void SimulatedCom::set_initialize_failure(std::optional<std::int32_t> hresult) {
  std::lock_guard lock(mutex_);
  failure_ = hresult;
}

}  // namespace qm::os

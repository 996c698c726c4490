#include "os/simulated/simulated_com.h"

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

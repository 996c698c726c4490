#include "app/assignments/assignments_record.h"

#include <memory>


namespace qm::app {

const std::vector<InstalledApp>& InstalledProgramList::get_or_make(
    const std::function<std::vector<InstalledApp>()>& make) {
  std::call_once(once_, [&] {
    list_ = make();
    made_.store(true, std::memory_order_release);
  });
  return list_;
}

const std::vector<InstalledApp>* InstalledProgramList::if_made() const {
  return made_.load(std::memory_order_acquire) ? &list_ : nullptr;
}

}  // namespace qm::app

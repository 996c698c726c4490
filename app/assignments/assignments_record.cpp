#include "app/assignments/assignments_record.h"

#include <memory>

#include "app/shell/state_store.h"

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

void install_assignments(StateStore& records, AssignmentsParts parts) {
  auto record = std::make_shared<AssignmentsRecord>();
  record->parts = std::move(parts);
  records.manage(std::move(record));
}

}  // namespace qm::app

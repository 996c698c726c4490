#include "app/assignments/assignments_record.h"

#include <algorithm>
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

bool reached_age(MonotonicInstant at, MonotonicInstant now, std::chrono::seconds life) {
  return std::chrono::floor<std::chrono::seconds>(now - at) >= life;
}

void remember_removed_field_assignments(std::vector<RemovedFieldAssignment>& list, const Id& clip_id,
                                        std::span<const StoredAssignment> old_list,
                                        std::span<const StoredAssignment> new_list, MonotonicInstant now) {
  for (const StoredAssignment& old : old_list) {
    if (!old.target.field()) continue;
    if (std::ranges::any_of(new_list, [&](const StoredAssignment& kept) { return kept.id == old.id; })) continue;
    std::erase_if(list, [&](const RemovedFieldAssignment& entry) {
      return reached_age(entry.removed_at, now, kFieldPickLife) ||
             (entry.clip_id == clip_id && entry.assignment_id == old.id);
    });
    list.push_back({clip_id, old.id, old.target, old.schedule, old.quick_transform, now});
    if (list.size() > kRemovedFieldAssignmentsKept) list.erase(list.begin());
  }
}

}  // namespace qm::app

#pragma once

#include <optional>

#include "base/id.h"
#include "base/json/json_fwd.h"
#include "core/assignments/schedule.h"
#include "core/assignments/stored_assignment.h"
#include "core/assignments/target_view.h"
#include "core/transforms/transform_names.h"

namespace qm {

// One assignment of a listed clip as the page shows it.
struct AssignmentView {
  Id id;
  TargetView target;
  std::optional<Schedule> schedule;
  std::optional<TransformId> quick_transform;
  bool operator==(const AssignmentView&) const = default;
};

AssignmentView assignment_view(const StoredAssignment& assignment);

// {"id","target","schedule","quickTransform"}: the schedule and the transform as null when none.
json::Json assignment_view_json(const AssignmentView& view);

}  // namespace qm

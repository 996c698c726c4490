#pragma once

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "core/assignments/schedule.h"
#include "core/assignments/stored_assignment.h"
#include "core/assignments/target_view.h"
#include "base/id.h"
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
nlohmann::ordered_json assignment_view_json(const AssignmentView& view);

}  // namespace qm

#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/assignments/assignment_target.h"
#include "core/assignments/reminder_mark.h"
#include "core/assignments/schedule.h"
#include "base/id.h"
#include "base/json/error.h"
#include "base/json/node.h"
#include "core/transforms/transform_names.h"

namespace qm {

// One assignment as the store hands it out and takes it in. Its clip and position live in the
// store's own columns; the reminder mark travels beside it.
struct StoredAssignment {
  Id id;
  AssignmentTarget target;
  std::optional<Schedule> schedule;
  std::optional<TransformId> quick_transform;
  bool operator==(const StoredAssignment&) const = default;
};

// A stored assignment with the mark of its last reminder, as read back from its JSON.
struct MarkedAssignment {
  StoredAssignment assignment;
  std::optional<ReminderMark> mark;
};

// Reads the JSON content of one stored assignment (object, or array of target, schedule,
// reminded, quick_transform). The quick transform is read leniently: anything but a known
// name gives none. `id` becomes the assignment's id.
std::expected<MarkedAssignment, json::Error> read_stored_assignment(const json::Node& node, Id id);

// The compact JSON content: "target", "schedule" (null when none), "reminded" only with a mark,
// "quick_transform" only with a transform.
std::string stored_assignment_text(const StoredAssignment& assignment,
                                   const std::optional<ReminderMark>& mark);

}  // namespace qm

#pragma once

#include <optional>
#include <string>

#include "base/clock.h"
#include "base/id.h"
#include "core/assignments/assignment_target.h"
#include "core/assignments/schedule.h"

namespace qm {

// One input-field assignment in force, as field assist watches for it: the clip, the
// assignment with its field target and schedule, and the program and name it shows.
struct WatchedField {
  Id clip_id;
  TimeMs clip_created_at = 0;
  Id assignment_id;
  std::optional<Schedule> schedule;
  AssignmentTarget::Field target;
  std::string process_name;
  std::optional<std::string> display_name;
};

}  // namespace qm

#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "base/id.h"
#include "core/assignments/stored_assignment.h"
#include "core/store/clips/clip.h"
#include "core/store/clips/rich_parts.h"

namespace qm {

// The undo record of a deletion: everything restore_clip needs to put the clip back as it was.
// Owned by the caller and handed back unchanged.
struct RemovedClip {
  Clip clip;  // with its collections, assignments (in position order) and form places
  std::vector<std::pair<Id, ReminderMark>> reminder_marks;  // only assignments that carried a mark
  std::optional<OriginalContent> original;
  std::optional<RichParts> rich;

  bool operator==(const RemovedClip&) const = default;
};

}  // namespace qm

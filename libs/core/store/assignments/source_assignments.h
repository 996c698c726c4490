#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "base/id.h"
#include "base/store_error.h"
#include "core/assignments/assignment_target.h"

namespace qm {

class ClipDatabase;

struct SourceAssignment {
  AssignmentTarget target;   // the place the clips were assigned to
  std::vector<Id> clip_ids;  // every selected clip, also those that already had the target
};

// Assigns every saved clip of the source ("app:..." or "site:..." in its canonical form) that is
// not yet assigned there to the source's place, optionally only the listed clips; one
// transaction. None when nothing was selected or the key names no place of its own.
std::expected<std::optional<SourceAssignment>, StoreError> apply_source_assignments(
    ClipDatabase& store, std::string_view source_key, const std::optional<std::vector<Id>>& only);

}  // namespace qm

#pragma once

#include <string>
#include <string_view>

#include "core/assignments/assignment_target.h"

namespace qm::testing {

// A target from its JSON text; a test fails when the text does not read.
AssignmentTarget target_from_text(std::string_view text);
// The written form of a target.
std::string target_text(const AssignmentTarget& target);

}  // namespace qm::testing

#include "core/assignments/testing/target_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json/write.h"

namespace qm::testing {

AssignmentTarget target_from_text(std::string_view text) {
  auto target = parse_stored_assignments(text);
  EXPECT_TRUE(target) << text << ": " << (target ? "" : target.error().text());
  return target ? *target : AssignmentTarget{};
}

std::string target_text(const AssignmentTarget& target) {
  return json::write_compact(assignment_target_json(target));
}

}  // namespace qm::testing

#include "core/view/assignment_view.h"

#include <string>

#include <nlohmann/json.hpp>

namespace qm {

AssignmentView assignment_view(const StoredAssignment& assignment) {
  return {assignment.id, target_view(assignment.target), assignment.schedule, assignment.quick_transform};
}

nlohmann::ordered_json assignment_view_json(const AssignmentView& view) {
  using json = nlohmann::ordered_json;
  json out = json::object();
  out["id"] = id_text(view.id);
  out["target"] = target_view_json(view.target);
  out["schedule"] = assignment_schedule_json(view.schedule);
  out["quickTransform"] = view.quick_transform ? json(std::string(transform_name(*view.quick_transform))) : json(nullptr);
  return out;
}

}  // namespace qm

#include "core/assignments/stored_assignment.h"

#include <nlohmann/json.hpp>

#include "base/expected_macros.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "core/assignments/assignment_read_helpers.h"

namespace qm {
namespace {

using json::Error;
using json::Kind;
using json::Node;
using assignment_reading::read_into;

// A known name as a string, or as a one-member object {"name": null}; anything else is none.
std::optional<TransformId> lenient_transform(const Node& node) {
  if (node.kind == Kind::String) return find_transform(node.text);
  if (node.kind == Kind::Object && node.members.size() == 1 && node.members[0].value.is_null()) {
    return find_transform(node.members[0].name);
  }
  return std::nullopt;
}

}  // namespace

std::expected<MarkedAssignment, Error> read_stored_assignment(const Node& node, Id id) {
  if (auto e = assignment_reading::require_record_shape(node,
                                                         "struct StoredAssignment with 4 elements")) {
    return std::unexpected(*e);
  }
  json::RecordReader r(node, "struct StoredAssignment",
                       {"target", "schedule", "reminded", "quick_transform"});
  QM_TRY(r);
  MarkedAssignment out;
  out.assignment.id = id;
  for (const auto& f : r.fields()) {
    const Node& v = *f.value;
    std::optional<Error> e;
    switch (f.index) {
      case 0: e = read_into(out.assignment.target, v, read_assignment_target); break;
      case 1: e = read_into(out.assignment.schedule, v, read_schedule); break;
      case 2: e = read_into(out.mark, v, read_reminder_mark); break;
      case 3: out.assignment.quick_transform = lenient_transform(v); break;
      default: break;
    }
    if (e) return std::unexpected(*e);
  }
  if (auto e = r.require({0})) return std::unexpected(*e);
  return out;
}

std::string stored_assignment_text(const StoredAssignment& assignment,
                                   const std::optional<ReminderMark>& mark) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["target"] = assignment_target_json(assignment.target);
  out["schedule"] = assignment_schedule_json(assignment.schedule);
  if (mark) out["reminded"] = reminder_mark_json(*mark);
  if (assignment.quick_transform) {
    out["quick_transform"] = std::string(transform_name(*assignment.quick_transform));
  }
  return json::write_compact(out);
}

}  // namespace qm

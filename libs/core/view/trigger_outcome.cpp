#include "core/view/trigger_outcome.h"

#include <array>

#include <nlohmann/json.hpp>

#include "core/view/clip_list_item.h"

namespace qm {

namespace {

constexpr std::array<std::string_view, 7> kNames = {"set",    "removed", "taken",   "tooShort",
                                                    "tooLong", "space",  "notFound"};

}  // namespace

std::string_view trigger_outcome_name(TriggerOutcome outcome) { return kNames[static_cast<std::size_t>(outcome)]; }

json::Json serialize_trigger_outcome(TriggerOutcome outcome, const ClipListItem* by) {
  json::Json out = json::Json::object();
  out["status"] = trigger_outcome_name(outcome);
  if (outcome == TriggerOutcome::Taken && by) out["by"] = serialize_clip_list_item(*by);
  return out;
}

}  // namespace qm

#pragma once

#include <cstdint>
#include <string_view>

#include "base/json/json_fwd.h"

namespace qm {

struct ClipListItem;

// What became of a request to set or remove a clip's typed trigger.
enum class TriggerOutcome : std::uint8_t { Set, Removed, Taken, TooShort, TooLong, Space, NotFound };

// "set", "removed", "taken", "tooShort", "tooLong", "space", "notFound".
std::string_view trigger_outcome_name(TriggerOutcome outcome);

// {"status": name}, and for Taken also "by": the list item of the clip holding the trigger.
json::Json serialize_trigger_outcome(TriggerOutcome outcome, const ClipListItem* by);

}  // namespace qm

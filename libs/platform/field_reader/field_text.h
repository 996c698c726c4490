#pragma once

#include <optional>

#include "core/assignments/focused_field.h"
#include "platform/automation/automation_context.h"

namespace qm::platform {

// Whether the focused field is empty (false), holds text (true) or cannot tell (none), from at
// most three of its characters or a 50 ms WM_GETTEXTLENGTH: its content is never read whole.
std::optional<bool> read_field_text(const AutomationContext& context, const FocusSnapshot& snapshot, ControlKind kind);

}  // namespace qm::platform

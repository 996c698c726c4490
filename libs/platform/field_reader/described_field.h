#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "core/assignments/focused_field.h"
#include "platform/automation/automation_context.h"

namespace qm::platform {

// A described field and what stays with the reader: the element to follow it by (the
// second-nearest ancestor, else the nearest), its own rectangle (else its first ancestor's) and
// its control type.
struct DescribedField {
  FocusedField field;
  std::optional<std::uint64_t> anchor;
  std::optional<FieldRect> field_rect;
  std::int32_t control_type = 0;
};

// The focused field of `window` described, on the reader thread that owns `context`; fails (with
// `timed_out`) only when its identity cannot be read.
std::expected<DescribedField, FocusFailure> describe_focused_field(AutomationContext& context,
                                                                   const FocusSnapshot& snapshot, std::uint64_t window,
                                                                   ControlKind kind, bool with_label);

// The kind of field the focused element is: an Edit, a Document or an editable combo box; none
// for anything else.
std::optional<ControlKind> control_kind_of(const FocusSnapshot& snapshot);

// A password box is never read: IsPassword, or a classic edit box with ES_PASSWORD.
bool is_password_field(const os::Windows& windows, const FocusSnapshot& snapshot);

// The element's runtime id; empty when it cannot be read.
std::vector<std::int32_t> element_runtime_id(const UiAutomation& automation, std::uint64_t element);

}  // namespace qm::platform

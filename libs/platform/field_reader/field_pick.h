#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/assignments/focused_field.h"
#include "platform/automation/automation_context.h"
#include "platform/automation/urgent_reader.h"

namespace qm::platform {

// What a field pick reads: the focused field of `window`, or the field under `point`.
struct PickPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PickPoint&, const PickPoint&) = default;
};

// The answer codes of a pick reading.
enum class PickCode : std::uint8_t { Picked = 0, PickPassword = 1, PickNotAField = 2, PickGone = 3, PickRetry = 4 };

// `alike`: 1 when more than one element under the anchor looks like the field, 0 when it is the
// only one, 2 when that could not be told.
struct PickReading {
  PickCode code = PickCode::PickGone;
  std::uint8_t alike = 2;
  std::unique_ptr<FocusedField> field;  // with Picked only
};

struct PickRequest {
  std::uint64_t window = 0;  // the root window
  std::optional<PickPoint> point;
  bool first_attempt = true;
};

// What lies at the point.
enum class PointVerdict : std::uint8_t { Nothing = 0, SameProcessText = 1, OnFocusedField = 2, OtherField = 3 };

enum class PickPointDecision : std::uint8_t { Accept = 0, Retry = 1, Refuse = 2 };

// The pick job, on the urgent thread with its context.
PickReading read_field_pick(AutomationContext& context, const PickRequest& request);

// Walks up from the element at `point` (at most 31 parents) to tell what the user pointed at,
// against the focused element of `snapshot`; `window_process` is the window's process.
PointVerdict classify_point(const AutomationContext& context, PickPoint point, const FocusSnapshot& snapshot,
                            std::uint32_t window_process);

// Whether the point designates the focused field: `kind` none when the focus is on no acceptable
// field; `inside` the point lies in the described field's rectangle.
PickPointDecision decide_pick_point(std::optional<ControlKind> kind, bool web, bool inside, bool first_attempt,
                                    PointVerdict verdict);

// 1 when more than one descendant of `anchor` has this control type, name and automation id, 0
// when one or none does, 2 when the search failed.
std::uint8_t count_alike_fields(const UiAutomation& automation, std::uint64_t anchor, std::int32_t control_type,
                                const std::string& name, const std::string& automation_id);

// The pick job posted to the urgent reader and awaited 2 s of the desktop's clock; none when there
// is no reader or no answer came in time. `meanwhile` runs once while the job is asked (see
// ask_urgent).
std::optional<PickReading> request_field_pick(UrgentReader& reader, PickRequest request,
                                              const std::function<void()>& meanwhile = {});

}  // namespace qm::platform

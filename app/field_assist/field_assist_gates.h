#pragma once

#include <cstdint>

#include "core/field_assist/left_alone.h"

namespace qm::app {

struct AppState;
struct FieldAssistRecord;

// Group policy: input-field assignments are off when "DisableAssignments" or
// "DisableFieldAssignments" is set; typed triggers when "DisableTriggers" is.
bool assignments_allowed(const AppState& state);
bool triggers_allowed(const AppState& state);
// The program in front is excluded by the settings or the policy, or cannot be told: field
// assist does nothing there.
bool foreground_app_left_alone(const AppState& state);
// Whether field assist may act in `window` (0: none), and why not.
FieldRefusal field_assist_app_allowed(const FieldAssistRecord& record, const AppState& state, std::uint64_t window);
bool popup_visible(const FieldAssistRecord& record);
// Chinese, Japanese and Korean layouts (by their primary language) type through an input method:
// what stands before the caret is not yet typed.
bool input_method_language(std::uint16_t primary_language);

}  // namespace qm::app

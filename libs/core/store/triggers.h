#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// A text trigger as it is compared: the text and whether it matches regardless of case.
struct TriggerText {
  std::string_view text;
  bool ignore_case = false;
};

// Two triggers collide when their texts are equal byte for byte, or, when either side ignores
// case, when their full Unicode lower-case forms are. Touches no store.
bool triggers_collide(TriggerText a, TriggerText b);

// The trigger as stored: trimmed of Unicode white space; none (clear the trigger) when absent or
// blank. Bytes that are no UTF-8 become U+FFFD.
std::optional<std::string> clean_trigger(const std::optional<std::string>& trigger);

}  // namespace qm

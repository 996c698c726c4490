#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/node.h"
#include "core/settings/app_settings.h"

namespace qm {

// Lenient readers of settings members: a value this build does not understand falls back and (for
// most) logs one warning under "quillmere_core::settings"; none of them ever fails the record.
// They take the member as one whole value (json::as_value for members read from text).

// Logs "settings value {} is unknown to this build, using the default: {}".
void log_unknown_setting(const json::Node& value, std::string_view reason);

enum class ChoiceMessage { General, OwnPosition };

// The index of the name `value` holds (a string, or a one-member object whose value is null);
// anything else logs `message` and answers `fallback`.
std::size_t read_lenient_choice(const json::Node& value, std::span<const std::string_view> names,
                                std::size_t fallback, ChoiceMessage message);

template <typename E>
E read_choice(const json::Node& value, E fallback) {
  return static_cast<E>(
      read_lenient_choice(value, value_names<E>(), static_cast<std::size_t>(fallback), ChoiceMessage::General));
}

// `popupOwnPosition`: falls back to Focus with the own-position message, for normalisation to
// derive a usable position.
Placement read_own_position_choice(const json::Node& value);

PrivacyAction read_privacy_action(const json::Node& value);

AccentChoice read_accent(const json::Node& value);

// At most the last three distinct colour texts, lower-cased; bad items are dropped silently.
std::vector<std::string> read_saved_accents(const json::Node& value);

// 1 to 5 (0 reads as 1, more as 5); anything but a whole non-negative number logs and gives 3.
std::uint32_t read_queue_shown(const json::Node& value);

// true, false, and the older texts "always" and "exceptListedApps" (true); never logs.
bool read_clipboard_handoff(const json::Node& value);

}  // namespace qm

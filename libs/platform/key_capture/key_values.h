#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

// The web platform's key value of a key that types no character ("Enter", "ArrowLeft", "F5"), or
// none: the key value then comes from the keyboard layout.
std::optional<std::string> named_key(std::uint16_t vk);

// The web platform's key code of a physical key, from the low byte of its scan code and its
// extended flag; "Unidentified" for a key without one.
std::string_view key_code(std::uint32_t scan_code, bool extended);

}  // namespace qm::platform

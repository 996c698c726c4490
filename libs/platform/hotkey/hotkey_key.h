#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::platform {

// The virtual-key code a hotkey's key name stands for: a letter or digit, "F1" to "F24", or one
// of the named keys ("Space", "PageUp", ...; ASCII case ignored). None for anything else.
std::optional<std::uint32_t> parse_hotkey_key(std::string_view name);

}  // namespace qm::platform

#pragma once

#include <cstdint>
#include <optional>

namespace qm::os {
class Input;
}

namespace qm::platform {

// How long after a press a key-down of a key a hook took still counts as its auto-repeat, from
// the keyboard delay setting (0 to 3; none when it cannot be read): 550, 650, 900 or 1150 ms.
std::uint32_t repeat_wait_for_delay(std::optional<std::uint32_t> keyboard_delay);

// The same from the system's current setting.
std::uint32_t current_repeat_wait(const os::Input& input);

}  // namespace qm::platform

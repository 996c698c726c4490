#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qm::os {
class Input;
}

namespace qm::platform {

// What a key types on a keyboard layout, asked without touching the keyboard state (a waiting
// dead key stays where it is): text, a dead key's accent, or nothing (control characters count
// as nothing).
struct KeyText {
  enum class Kind : std::uint8_t { kNone, kText, kDead };
  Kind kind = Kind::kNone;
  std::string text;  // UTF-8
  friend bool operator==(const KeyText&, const KeyText&) = default;
};

// The key's text with Shift as given, Caps Lock as it is now, and with `altgr` Ctrl and Alt held
// (right Alt).
KeyText key_to_text(const os::Input& input, std::uint16_t vk, std::uint16_t scan, bool shift, bool altgr,
                    std::uint64_t layout);
// The key's text from a whole key state (0x80: down, 1: toggled).
KeyText key_to_text(const os::Input& input, std::uint16_t vk, std::uint16_t scan,
                    std::span<const std::uint8_t, 256> state, std::uint64_t layout);

}  // namespace qm::platform

#pragma once

#include <cstdint>

namespace qm::platform {

// How the typing watch and a field query treat a key-down.
enum class KeyClass : std::uint8_t {
  kCharacter,       // types text with Shift and Caps Lock
  kAltGrCharacter,  // types text with Ctrl and Alt both held
  kIgnored,         // modifiers and other keys without text
  kWordEnd,         // Tab, Enter, Ctrl+A
  kNavigation,      // Page Up to the arrows
  kShortcut,        // a Windows key, or exactly one of Ctrl and Alt
  kBackspace,
};

// `modifiers` packs ctrl in bits 0-7, alt 8-15, shift 16-23 and the Windows keys 24-31.
KeyClass key_class(std::uint16_t vk, std::uint32_t modifiers);

}  // namespace qm::platform

#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace qm::os {

// Keyboard layout handles (HKL): language in the low word, the layout in the high word.
inline constexpr std::uint64_t kLayoutUsEnglish = 0x04090409;
inline constexpr std::uint64_t kLayoutGerman = 0x04070407;

// What one key types on a layout. 0 is nothing; a dead key types nothing at once but its accent
// joins the next character.
struct LayoutKey {
  std::uint8_t vk = 0;
  std::uint8_t scan = 0;
  char16_t plain = 0;
  char16_t shifted = 0;
  char16_t altgr = 0;
  bool plain_dead = false;
  bool shifted_dead = false;
  bool caps = false;  // Caps Lock shifts it (the letters)
};

struct KeyboardLayout {
  std::uint64_t hkl = 0;
  std::span<const LayoutKey> keys;
};

// The layouts the stand-in knows; none for any other handle.
const KeyboardLayout* keyboard_layout(std::uint64_t hkl);
const LayoutKey* layout_key(const KeyboardLayout& layout, std::uint32_t vk);
// The scan code of a key that types no character (Escape, the modifiers, arrows, F-keys ...),
// and whether it is an extended key; the same on every layout.
std::optional<std::uint8_t> common_scan_code(std::uint32_t vk);
// The character an accent of a dead key and the next character make together, if any; a space
// after it gives the accent itself.
std::optional<char16_t> compose_accent(char16_t accent, char16_t next);

}  // namespace qm::os

#include "platform/key_capture/key_class.h"

#include "platform/key_capture/key_values.h"

namespace qm::platform {

namespace {

constexpr std::uint16_t kVkBackspace = 0x08;
constexpr std::uint16_t kVkTabKey = 0x09;
constexpr std::uint16_t kVkEnterKey = 0x0D;
constexpr std::uint16_t kVkPageUp = 0x21;
constexpr std::uint16_t kVkArrowDown = 0x28;
constexpr std::uint16_t kVkLetterA = 0x41;

bool key_class_modifier(std::uint16_t vk) {
  return (vk >= 0x10 && vk <= 0x12) || vk == 0x5B || vk == 0x5C || (vk >= 0xA0 && vk <= 0xA5);
}

bool modifier_held(std::uint32_t modifiers, int shift) { return ((modifiers >> shift) & 0xFF) != 0; }

}  // namespace

KeyClass key_class(std::uint16_t vk, std::uint32_t modifiers) {
  const bool ctrl = modifier_held(modifiers, 0);
  const bool alt = modifier_held(modifiers, 8);
  const bool shift = modifier_held(modifiers, 16);
  const bool win = modifier_held(modifiers, 24);
  if (key_class_modifier(vk)) return KeyClass::kIgnored;
  if (vk == kVkLetterA && ctrl && !shift && !alt && !win) return KeyClass::kWordEnd;
  if (win || ctrl != alt) return KeyClass::kShortcut;
  if (vk == kVkBackspace && !(ctrl && alt)) return KeyClass::kBackspace;
  if (vk == kVkTabKey || vk == kVkEnterKey) return KeyClass::kWordEnd;
  if (vk >= kVkPageUp && vk <= kVkArrowDown) return KeyClass::kNavigation;
  if (named_key(vk)) return KeyClass::kIgnored;
  return ctrl && alt ? KeyClass::kAltGrCharacter : KeyClass::kCharacter;
}

}  // namespace qm::platform

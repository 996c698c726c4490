#include "platform/key_capture/key_class.h"

#include <vector>

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

constexpr std::uint32_t kClassCtrl = 1;
constexpr std::uint32_t kClassAlt = 1 << 8;
constexpr std::uint32_t kClassShift = 1 << 16;
constexpr std::uint32_t kClassWin = 1 << 24;

TEST(KeyClassTest, KeysFallIntoTheirClassInRuleOrder) {
  struct Row {
    std::uint16_t vk;
    std::uint32_t modifiers;
    KeyClass expected;
  };
  const std::vector<Row> rows{
      {0x10, 0, KeyClass::kIgnored},
      {0xA5, kClassCtrl, KeyClass::kIgnored},
      {0x5B, 0, KeyClass::kIgnored},
      {'A', kClassCtrl, KeyClass::kWordEnd},
      {'A', kClassCtrl | kClassShift, KeyClass::kShortcut},
      {'A', kClassCtrl | kClassAlt, KeyClass::kAltGrCharacter},
      {'C', kClassCtrl, KeyClass::kShortcut},
      {'F', kClassAlt, KeyClass::kShortcut},
      {'E', kClassWin, KeyClass::kShortcut},
      {0x08, kClassCtrl, KeyClass::kShortcut},
      {0x08, 0, KeyClass::kBackspace},
      {0x08, kClassShift, KeyClass::kBackspace},
      {0x08, kClassCtrl | kClassAlt, KeyClass::kIgnored},  // a named key without Backspace's rule
      {0x09, 0, KeyClass::kWordEnd},
      {0x0D, kClassShift, KeyClass::kWordEnd},
      {0x09, kClassCtrl, KeyClass::kShortcut},
      {0x21, 0, KeyClass::kNavigation},
      {0x28, kClassShift, KeyClass::kNavigation},
      {0x2E, 0, KeyClass::kIgnored},
      {0x1B, 0, KeyClass::kIgnored},
      {0x70, 0, KeyClass::kIgnored},
      {'E', 0, KeyClass::kCharacter},
      {'E', kClassShift, KeyClass::kCharacter},
      {0x20, 0, KeyClass::kCharacter},
      {'Q', kClassCtrl | kClassAlt | kClassShift, KeyClass::kAltGrCharacter},
  };
  for (const Row& row : rows)
    EXPECT_EQ(key_class(row.vk, row.modifiers), row.expected) << std::hex << row.vk << " " << row.modifiers;
}

}  // namespace
}  // namespace qm::platform

#include "platform/key_capture/key_to_text.h"

#include <vector>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/keyboard_layouts.h"
#include "os/simulated/simulated_input.h"
#include "os/virtual_keys.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using Kind = KeyText::Kind;

class KeyTextTest : public ::testing::Test {
 protected:
  KeyText text_of(std::uint16_t vk, bool shift, bool altgr, std::uint64_t layout) {
    const auto scan = static_cast<std::uint16_t>(
        desktop_.input().map_virtual_key_ex(vk, os::kMapvkVkToVsc, layout));
    return key_to_text(desktop_.input(), vk, scan, shift, altgr, layout);
  }

  testing::TempEnv env_;
  os::Desktop desktop_;
};

TEST_F(KeyTextTest, KeysTypeWhatTheirLayoutSays) {
  struct Row {
    std::uint64_t layout;
    std::uint16_t vk;
    bool shift;
    bool altgr;
    KeyText text;
  };
  const std::vector<Row> rows{
      {os::kLayoutUsEnglish, 'E', false, false, {Kind::kText, "e"}},
      {os::kLayoutUsEnglish, 'E', true, false, {Kind::kText, "E"}},
      {os::kLayoutUsEnglish, 'Y', false, false, {Kind::kText, "y"}},
      {os::kLayoutUsEnglish, '2', true, false, {Kind::kText, "@"}},
      {os::kLayoutUsEnglish, 0x20, false, false, {Kind::kText, " "}},
      {os::kLayoutUsEnglish, 'E', false, true, {}},  // no AltGr character on a US layout
      {os::kLayoutGerman, 'E', false, true, {Kind::kText, "\xE2\x82\xAC"}},
      {os::kLayoutGerman, 'Q', false, true, {Kind::kText, "@"}},
      {os::kLayoutGerman, 'Z', false, false, {Kind::kText, "z"}},
      {os::kLayoutGerman, 0xDE, false, false, {Kind::kText, "\xC3\xA4"}},
      {os::kLayoutGerman, 0xDE, true, false, {Kind::kText, "\xC3\x84"}},
      {os::kLayoutGerman, '2', true, false, {Kind::kText, "\""}},
      {os::kLayoutGerman, 0xDC, false, false, {Kind::kDead, "^"}},
      {os::kLayoutGerman, 0xDD, false, false, {Kind::kDead, "\xC2\xB4"}},
      {os::kLayoutGerman, 0xDD, true, false, {Kind::kDead, "`"}},
      // Control characters are no text.
      {os::kLayoutGerman, 0x08, false, false, {}},
      {os::kLayoutGerman, 0x0D, false, false, {}},
      {os::kLayoutGerman, 0x1B, false, false, {}},
      {os::kLayoutUsEnglish, 0x25, false, false, {}},
      {0x04110411, 'E', false, false, {}},  // a layout the system does not have
  };
  for (const Row& row : rows)
    EXPECT_EQ(text_of(row.vk, row.shift, row.altgr, row.layout), row.text)
        << std::hex << row.layout << " vk " << row.vk << " shift " << row.shift << " altgr " << row.altgr;
}

TEST_F(KeyTextTest, CapsLockShiftsLettersAndShiftUndoesIt) {
  desktop_.input().press(os::kVkCapital);
  EXPECT_EQ(text_of('E', false, false, os::kLayoutUsEnglish), (KeyText{Kind::kText, "E"}));
  EXPECT_EQ(text_of('E', true, false, os::kLayoutUsEnglish), (KeyText{Kind::kText, "e"}));
  EXPECT_EQ(text_of(0xDE, false, false, os::kLayoutGerman), (KeyText{Kind::kText, "\xC3\x84"}));
  EXPECT_EQ(text_of('1', false, false, os::kLayoutUsEnglish), (KeyText{Kind::kText, "1"}));
  desktop_.input().press(os::kVkCapital);
  EXPECT_EQ(text_of('E', false, false, os::kLayoutUsEnglish), (KeyText{Kind::kText, "e"}));
}

}  // namespace
}  // namespace qm::platform

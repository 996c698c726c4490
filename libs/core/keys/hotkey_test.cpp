#include <gtest/gtest.h>

#include "core/keys/hotkey.h"

namespace qm {
namespace {

struct HotkeyCase {
  const char* text;
  std::optional<std::string> formatted;  // none: refused
};

TEST(Hotkey, ParsesEnglishAndGermanWordsIntoTheCanonicalText) {
  const HotkeyCase cases[] = {
      {"ctrl+shift+v", "Ctrl+Shift+V"},
      {"Shift + Control + v", "Ctrl+Shift+V"},
      {"Strg+Umschalt+V", "Ctrl+Shift+V"},
      {"STRG+UMSCHALT+v", "Ctrl+Shift+V"},
      {"Meta+v", "Win+V"},
      {"Super+V", "Win+V"},
      {"Windows+V", "Win+V"},
      {"Win+V", "Win+V"},
      {"Win+Ctrl+Alt+Shift+Delete", "Win+Ctrl+Alt+Shift+Delete"},
      {"Shift+Alt+Ctrl+Win+delete", "Win+Ctrl+Alt+Shift+Delete"},
      {"Ctrl+Ctrl+A", "Ctrl+A"},
      {"Ctrl++A", "Ctrl+A"},
      {"+Ctrl+A+", "Ctrl+A"},
      {"\xE2\x80\x83"
       "Ctrl\xE2\x80\x83+ a",
       "Ctrl+A"},  // em spaces are trimmed too
      {"Ctrl+pagedown", "Ctrl+PageDown"},
      {"Alt+spacebar", "Alt+Space"},
      {"Alt+Leertaste", "Alt+Space"},
      {"Ctrl+f05", "Ctrl+F5"},
      {"F12", "F12"},
      {"f1", "F1"},
      {" F24 ", "F24"},
      {"V", std::nullopt},
      {"Space", std::nullopt},
      {"Enter", std::nullopt},
      {"F25", std::nullopt},
      {"F0", std::nullopt},
      {"Ctrl+A+B", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"Ctrl+Shift", std::nullopt},
      {"Ctrl+\xC3\xA4", std::nullopt},  // ä
      {"Ctrl+Esc", std::nullopt},
      {"Cmd+V", std::nullopt},
  };
  for (const auto& c : cases) {
    auto hotkey = parse_hotkey(c.text);
    ASSERT_EQ(hotkey.has_value(), c.formatted.has_value()) << c.text;
    if (hotkey) {
      EXPECT_EQ(format_hotkey(*hotkey), *c.formatted) << c.text;
    }
  }
}

TEST(Hotkey, KeepsTheModifierBitsOfTheSystemRegistration) {
  auto all = parse_hotkey("shift+alt+ctrl+win+delete");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->modifiers, 15u);
  EXPECT_EQ(all->key, "Delete");
  EXPECT_EQ(parse_hotkey("Alt+Shift+V")->modifiers, kModAlt | kModShift);
  EXPECT_EQ(parse_hotkey("F9")->modifiers, 0u);
  EXPECT_EQ(hotkey_parts(Hotkey{"V", kModShift | kModWin}), (std::vector<std::string>{"Win", "Shift", "V"}));
}

struct TriggerCase {
  std::string text;
  std::expected<std::string, TriggerTextError> result;
};

TEST(Trigger, IsTrimmedAndRefusedWithItsReason) {
  using enum TriggerTextError;
  const TriggerCase cases[] = {
      {"  qqq\t", "qqq"},
      {"ab", "ab"},
      {std::string(24, 'x'), std::string(24, 'x')},
      {"\xC3\xA4\xC3\xB6", "\xC3\xA4\xC3\xB6"},  // two characters in four bytes
      {"q", std::unexpected(TooShort)},
      {"", std::unexpected(TooShort)},
      {"   ", std::unexpected(TooShort)},
      {"\xC3\xA4", std::unexpected(TooShort)},
      {std::string(25, 'x'), std::unexpected(TooLong)},
      {"a b", std::unexpected(Space)},
      {"a\xC2\xA0"
       "b",
       std::unexpected(Space)},  // no-break space
      {std::string("a\0b", 3), std::unexpected(Space)},
      {"a\x7F"
       "b",
       std::unexpected(Space)},
      {"a\xC2\x85"
       "b",
       std::unexpected(Space)},
      {"a b" + std::string(30, 'c'), std::unexpected(Space)},
  };
  for (const auto& c : cases) EXPECT_EQ(validate_trigger(c.text), c.result) << c.text;
  EXPECT_EQ(trigger_error_name(TooShort), "tooShort");
  EXPECT_EQ(trigger_error_name(TooLong), "tooLong");
  EXPECT_EQ(trigger_error_name(Space), "space");
}

}  // namespace
}  // namespace qm

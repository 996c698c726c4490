#include <gtest/gtest.h>

#include "core/keys/field_key.h"

namespace qm {
namespace {

// The parse as its text form, or the refusal word.
std::string outcome(const std::expected<FieldKey, FieldKeyError>& key) {
  return key ? field_key_text(*key) : "!" + std::string(field_key_error_word(key.error()));
}

TEST(FieldKey, ParsingTable) {
  struct Case {
    std::string text;
    std::string toggle;  // parse_field_key, the toggle role
    std::string accept;  // parse_field_key_for_role(Accept)
  };
  const Case cases[] = {
      {"ctrl + space", "Ctrl+Space", "Ctrl+Space"},
      {"Strg+Leertaste", "Ctrl+Space", "Ctrl+Space"},
      {"CONTROL+spacebar", "Ctrl+Space", "Ctrl+Space"},
      {"Ctrl++Space", "Ctrl+Space", "Ctrl+Space"},
      {"Ctrl+Space+", "Ctrl+Space", "Ctrl+Space"},
      {"Space", "!typing", "Space"},
      {"  SPACE ", "!typing", "Space"},
      {"Shift+Space", "!typing", "!typing"},
      {"Tab", "Tab", "Tab"},
      {"Enter", "Enter", "Enter"},
      {"F13", "F13", "F13"},
      {"Delete", "Delete", "Delete"},
      {"Shift+Tab", "!reserved", "!reserved"},
      {"Umschalt+Tab", "!reserved", "!reserved"},
      {"Ctrl+Shift+Tab", "Ctrl+Shift+Tab", "Ctrl+Shift+Tab"},
      {"Ctrl+A+B", "!invalid", "!invalid"},
      {"A+Ctrl+A", "!invalid", "!invalid"},
      {"a+Ctrl", "Ctrl+A", "Ctrl+A"},
      {"shift+win+alt+ctrl+x", "!altGraph", "!altGraph"},
      {"Super+Shift+Meta+x", "Win+Shift+X", "Win+Shift+X"},
      {"AltGr+Q", "!altGraph", "!altGraph"},
      {"Ctrl+Alt+Q", "!altGraph", "!altGraph"},
      {"Ctrl+Alt+Delete", "!altGraph", "!altGraph"},
      {"Win+L", "!reserved", "!reserved"},
      {"Win+Shift+L", "Win+Shift+L", "Win+Shift+L"},
      {"Numpad5", "!typing", "!typing"},
      {"Ctrl+Numpad5", "!invalid", "!invalid"},
      {"Ctrl+NumpadAdd", "Ctrl+Add", "Ctrl+Add"},
      {"NumpadAdd", "!typing", "!typing"},
      {"numpadadd", "!invalid", "!invalid"},
      {"Numpad", "!invalid", "!invalid"},
      {",", "!typing", "!typing"},
      {"Semicolon", "!typing", "!typing"},
      {"Ctrl+,", "!invalid", "!invalid"},
      {"Ctrl+Semicolon", "!invalid", "!invalid"},
      {"Ctrl+\xC3\xA4", "!invalid", "!invalid"},
      {"\xC3\x9F", "!typing", "!typing"},
      {"Ctrl+\x7F", "!invalid", "!invalid"},
      {"Ctrl+\xE3\x80\x80x", "Ctrl+X", "Ctrl+X"},  // U+3000 is trimmed like a blank
      {"\x01", "!invalid", "!invalid"},
      {"\xC2\x9F", "!invalid", "!invalid"},
      {"F0", "!invalid", "!invalid"},
      {"F25", "!invalid", "!invalid"},
      {"Escape", "!reserved", "!reserved"},
      {"Ctrl+CapsLock", "!reserved", "!reserved"},
      {"PrintScreen", "!invalid", "!invalid"},
      {"Ctrl+PrintScreen", "!invalid", "!invalid"},
      {"", "!invalid", "!invalid"},
      {"+", "!invalid", "!invalid"},
      {"Ctrl+Shift", "!invalid", "!invalid"},
      {"Ctrl+Bogus", "!invalid", "!invalid"},
      {"7", "!typing", "!typing"},
      {"Alt+7", "Alt+7", "Alt+7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(parse_field_key(c.text)), c.toggle) << c.text;
    EXPECT_EQ(outcome(parse_field_key_for_role(FieldKeyRole::Accept, c.text)), c.accept) << c.text;
    // A parsed key's text reads back to the same key.
    if (auto key = parse_field_key_for_role(FieldKeyRole::Accept, c.text)) {
      EXPECT_EQ(parse_field_key_for_role(FieldKeyRole::Accept, field_key_text(*key)), key) << c.text;
    }
  }
}

TEST(FieldKey, PartsAndKeysInForce) {
  EXPECT_EQ(field_key_names(*parse_field_key("shift+ctrl+space")),
            (std::vector<std::string>{"Ctrl", "Shift", "Space"}));
  EXPECT_EQ(field_key_text(accept_key_in_force("Escape")), "Tab");
  EXPECT_EQ(field_key_text(accept_key_in_force("space")), "Space");
  EXPECT_EQ(field_key_text(toggle_key_in_force("space")), "Ctrl+Space");
  EXPECT_EQ(field_key_text(toggle_key_in_force("Ctrl+Enter")), "Ctrl+Enter");
}

}  // namespace
}  // namespace qm

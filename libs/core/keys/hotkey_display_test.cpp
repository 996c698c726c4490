#include <gtest/gtest.h>

#include "core/keys/hotkey_display.h"

namespace qm {
namespace {

struct DisplayCase {
  const char* chord;
  const char* german;
  const char* english;
};

TEST(HotkeyDisplay, ShowsEachKnownPieceInTheLanguage) {
  const DisplayCase cases[] = {
      {"Ctrl+Shift+V", "Strg+Umschalt+V", "Ctrl+Shift+V"},
      {"Alt+Shift+PageDown", "Alt+Umschalt+Bild\xE2\x86\x93", "Alt+Shift+PgDn"},
      {"Ctrl+PageUp", "Strg+Bild\xE2\x86\x91", "Ctrl+PgUp"},
      {"Meta+Space", "Windows+Leertaste", "Win+Space"},
      {"Ctrl+Home", "Strg+Pos1", "Ctrl+Home"},
      {"Shift+End", "Umschalt+Ende", "Shift+End"},
      {"Ctrl+Alt+Delete", "Strg+Alt+Entf", "Ctrl+Alt+Delete"},
      {"Win+V", "Win+V", "Win+V"},
      {"ctrl+space", "ctrl+space", "ctrl+space"},
      {"F9", "F9", "F9"},
      {"", "", ""},
      {"Ctrl+", "Strg+", "Ctrl+"},
      {"Ctrl++", "Strg++", "Ctrl++"},
      {"+Shift", "+Umschalt", "+Shift"},
      {"Ctrl +Shift", "Ctrl +Umschalt", "Ctrl +Shift"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hotkey_display_text(c.chord, false), c.german) << c.chord;
    EXPECT_EQ(hotkey_display_text(c.chord, true), c.english) << c.chord;
  }
}

}  // namespace
}  // namespace qm

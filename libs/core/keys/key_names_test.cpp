#include <gtest/gtest.h>

#include "core/keys/key_names.h"

namespace qm {
namespace {

struct KeyCase {
  const char* text;
  std::optional<std::string> key;
};

TEST(KeyNames, GiveOneCanonicalSpellingOrNone) {
  const KeyCase cases[] = {
      {"v", "V"},
      {"V", "V"},
      {"1", "1"},
      {"F", "F"},
      {"f", "F"},
      {"+", std::nullopt},
      {"\xC3\xA4", std::nullopt},  // ä
      {" ", std::nullopt},
      {"", std::nullopt},
      {"space", "Space"},
      {"SPACE", "Space"},
      {"Space", "Space"},
      {"SpaceBar", "Space"},
      {"LEERTASTE", "Space"},
      {"space bar", std::nullopt},
      {"pgup", std::nullopt},
      {"pageup", "PageUp"},
      {"PAGEDOWN", "PageDown"},
      {"esc", std::nullopt},
      {"escape", "Escape"},
      {"printscreen", "PrintScreen"},
      {"decimal", "Decimal"},
      {"F1", "F1"},
      {"f1", "F1"},
      {"F24", "F24"},
      {"f05", "F5"},
      {"F+7", "F7"},
      {"F0", std::nullopt},
      {"F00", std::nullopt},
      {"F25", std::nullopt},
      {"F99", std::nullopt},
      {"F+", std::nullopt},
      {"F-", std::nullopt},
      {"F-1", std::nullopt},
      {"F+12", std::nullopt},
      {"F123", std::nullopt},
      {"Fx", std::nullopt},
      {"ScrollLockScroll", std::nullopt},  // 16 bytes
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaa", std::nullopt},
      {" Space", std::nullopt},  // callers trim
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_key_name(c.text), c.key) << "'" << c.text << "'";
}

}  // namespace
}  // namespace qm

#include "core/keys/dead_key.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(DeadKeyTest, AnAccentComposesWithTheNextCharacterWhereUnicodeHasTheCharacter) {
  struct Row {
    const char* dead;
    const char* next;
    const char* composed;
  };
  const Row rows[] = {
      {"\u00B4", "e", "\u00E9"},        {"'", "a", "\u00E1"},           {"^", "ou", "\u00F4u"},
      {"\u02C6", "E", "\u00CA"},        {"`", "a", "\u00E0"},           {"~", "n", "\u00F1"},
      {"\u00A8", "u", "\u00FC"},        {"\u00B0", "a", "\u00E5"},      {"\u00B8", "c", "\u00E7"},
      {"\u02C7", "s", "\u0161"},        {"\u02DD", "o", "\u0151"},      {"\u02DB", "a", "\u0105"},
      {"^", "x", "^x"},                 {"^", " ", "^"},                {"\u00B4", " more", "\u00B4"},
      {"\u00B4", "", ""},               {"\u00E9", "e", "\u00E9e"},     {"", "abc", "abc"},
      {"^", "\u00E9", "^\u00E9"},
      // The accent typed after itself stands alone; a combining mark is its own mark.
      {"^", "^", "^"},                 {"\u00B4", "\u00B4x", "\u00B4x"}, {"\u0301", "e", "\u00E9"},
      {"\u0308", "ax", "\u00E4x"},       {"\u0301", "\u0302", "\u0301\u0302"},
  };
  for (const Row& row : rows) EXPECT_EQ(compose_dead_key(row.dead, row.next), row.composed) << row.dead << row.next;
}

}  // namespace
}  // namespace qm

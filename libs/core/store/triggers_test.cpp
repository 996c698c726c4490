#include "core/store/triggers.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(TriggersCollide, EqualTextsOrEitherSideIgnoringCase) {
  struct Case {
    std::string a;
    bool a_ignore;
    std::string b;
    bool b_ignore;
    bool collide;
  } cases[] = {
      {"addr", false, "addr", false, true},   // byte-equal collides whatever the flags
      {"addr", true, "addr", false, true},
      {"Addr", false, "addr", false, false},  // both respect case
      {"Addr", true, "addr", false, true},    // one side ignoring case is enough
      {"Addr", false, "addr", true, true},
      {"Mfg", false, "mfg", true, true},
      {"addr", true, "adr", true, false},
      {"\xC3\x84rger", true, "\xC3\xA4rger", false, true},                  // Ärger / ärger
      {"\xCE\x9F\xCE\xA3", true, "\xCE\xBF\xCF\x82", false, true},           // ΟΣ / ος: final sigma
      {"\xCE\x9F\xCE\xA3", true, "\xCE\xBF\xCF\x83", false, false},          // ΟΣ / οσ
      {"\xC4\xB0x", true, "i\xCC\x87x", false, true},                        // İ lower-cases to i + dot
      {"\xC4\xB0x", true, "ix", false, false},
      {"STRASSE", true, "stra\xC3\x9F" "e", true, false},                    // no case folding of ß
  };
  for (const auto& c : cases) {
    EXPECT_EQ(triggers_collide({c.a, c.a_ignore}, {c.b, c.b_ignore}), c.collide) << c.a << " / " << c.b;
    EXPECT_EQ(triggers_collide({c.b, c.b_ignore}, {c.a, c.a_ignore}), c.collide) << c.b << " / " << c.a;
  }
}

TEST(CleanTrigger, TrimsAndTreatsBlankAsClearing) {
  struct Case {
    std::optional<std::string> given, stored;
  } cases[] = {
      {"  ;sig  ", ";sig"},
      {";sig", ";sig"},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {"\xE2\x80\x83;a b\xE2\x80\x83", ";a b"},  // em spaces
      {" \xFF ", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_trigger(c.given), c.stored) << c.given.value_or("<none>");
}

}  // namespace
}  // namespace qm

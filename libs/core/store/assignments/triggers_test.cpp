#include <gtest/gtest.h>

#include "core/store/assignments/triggers.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/testing/store_fixture.h"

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
      {"addr", false, "addr", false, true},  // byte-equal collides whatever the flags
      {"addr", true, "addr", false, true},
      {"Addr", false, "addr", false, false},  // both respect case
      {"Addr", true, "addr", false, true},    // one side ignoring case is enough
      {"Addr", false, "addr", true, true},
      {"Mfg", false, "mfg", true, true},
      {"addr", true, "adr", true, false},
      {"\xC3\x84rger", true, "\xC3\xA4rger", false, true},           // Ärger / ärger
      {"\xCE\x9F\xCE\xA3", true, "\xCE\xBF\xCF\x82", false, true},   // ΟΣ / ος: final sigma
      {"\xCE\x9F\xCE\xA3", true, "\xCE\xBF\xCF\x83", false, false},  // ΟΣ / οσ
      {"\xC4\xB0x", true, "i\xCC\x87x", false, true},                // İ lower-cases to i + dot
      {"\xC4\xB0x", true, "ix", false, false},
      {"STRASSE", true,
       "stra\xC3\x9F"
       "e",
       true, false},  // no case folding of ß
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
      {"  ;sig  ", ";sig"},         {";sig", ";sig"},
      {"   ", std::nullopt},        {"", std::nullopt},
      {std::nullopt, std::nullopt}, {"\xE2\x80\x83;a b\xE2\x80\x83", ";a b"},  // em spaces
      {" \xFF ", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_trigger(c.given), c.stored) << c.given.value_or("<none>");
}

class TriggerStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { fx.open(); }

  Id add() {
    testing::RawClip clip;
    if (clip.content.empty()) clip.content = "clip " + clip.id;  // content hashes are unique
    fx.insert_raw(clip);
    return Id::parse(clip.id).value_or(Id{});
  }
  std::int64_t column(const Id& id, const std::string& expr) {
    auto locked = fx.store().lock();
    return testing::query_int(locked.db(), "SELECT " + expr + " FROM clips WHERE id = '" + id_text(id) + "'");
  }
  std::optional<StoredTrigger> trigger_of(const Id& id) {
    auto all = list_text_triggers(fx.store());
    EXPECT_TRUE(all) << all.error().text();
    for (auto& t : all.value_or(std::vector<StoredTrigger>{}))
      if (t.clip_id == id) return t;
    return std::nullopt;
  }

  testing::StoreFixture fx;
};

TEST_F(TriggerStoreTest, StoresTheTrimmedTriggerAndSavesTheClip) {
  Id id = add();
  EXPECT_EQ(set_text_trigger(fx.store(), id, "  ;sig  ", false).value(), TriggerSetOutcome::set());
  EXPECT_EQ(trigger_of(id), (StoredTrigger{id, ";sig", false}));
  EXPECT_EQ(column(id, "saved"), 1);
  // Setting it again on the same clip is no collision with itself.
  EXPECT_EQ(set_text_trigger(fx.store(), id, ";sig", true).value(), TriggerSetOutcome::set());
  EXPECT_EQ(trigger_of(id), (StoredTrigger{id, ";sig", true}));
}

TEST_F(TriggerStoreTest, NewTriggersCollideWithOtherClips) {
  struct Case {
    std::string existing;
    bool existing_ignores;
    std::string wanted;
    bool wanted_ignores;
    bool collides;
  } cases[] = {
      {"Addr", false, "addr", false, false}, {"Addr", true, "addr", false, true},
      {"Addr", false, "addr", true, true},   {"addr", false, "addr", false, true},
      {"addr", true, "addr", true, true},    {"\xCE\x9F\xCE\xA3", false, "\xCE\xBF\xCF\x82", true, true},
  };
  for (const auto& c : cases) {
    {
      auto locked = fx.store().lock();
      testing::exec(locked.db(), "DELETE FROM clips");
    }
    Id holder = add();
    Id other = add();
    ASSERT_EQ(set_text_trigger(fx.store(), holder, c.existing, c.existing_ignores).value(), TriggerSetOutcome::set());
    auto outcome = set_text_trigger(fx.store(), other, c.wanted, c.wanted_ignores);
    ASSERT_TRUE(outcome) << outcome.error().text();
    if (c.collides) {
      EXPECT_EQ(*outcome, TriggerSetOutcome::collides(holder)) << c.existing << " / " << c.wanted;
      EXPECT_EQ(trigger_of(other), std::nullopt);
      EXPECT_EQ(column(other, "saved"), 0);
    } else {
      EXPECT_EQ(*outcome, TriggerSetOutcome::set()) << c.existing << " / " << c.wanted;
      EXPECT_EQ(trigger_of(other), (StoredTrigger{other, c.wanted, c.wanted_ignores}));
    }
  }
}

TEST_F(TriggerStoreTest, ClearingResetsTheCaseFlagAndKeepsTheMark) {
  Id id = add();
  ASSERT_TRUE(set_text_trigger(fx.store(), id, ";x", true));
  for (std::optional<std::string> blank : {std::optional<std::string>{}, std::optional<std::string>{"  "}}) {
    EXPECT_EQ(set_text_trigger(fx.store(), id, blank, true).value(), TriggerSetOutcome::set());
    EXPECT_EQ(column(id, "text_trigger IS NULL"), 1);
    EXPECT_EQ(column(id, "trigger_ignore_case"), 0);
    EXPECT_EQ(column(id, "saved"), 1);
  }
}

TEST_F(TriggerStoreTest, UnknownClipIsGoneAndNothingIsWritten) {
  add();
  for (std::optional<std::string> trigger : {std::optional<std::string>{";a"}, std::optional<std::string>{""}})
    EXPECT_EQ(set_text_trigger(fx.store(), Id::random_v4(), trigger, false).value(), TriggerSetOutcome::gone());
  EXPECT_TRUE(list_text_triggers(fx.store()).value().empty());
}

TEST_F(TriggerStoreTest, TriggersOfAnyLengthAndScriptRoundTrip) {
  std::string huge;
  for (int i = 0; i < 20000; ++i) huge += "\xE6\xBC\xA2";  // 60 kB of CJK
  std::string texts[] = {huge, "\xF0\x9F\x98\x80;", "a\u200Db"};
  for (const auto& text : texts) {
    Id id = add();
    EXPECT_EQ(set_text_trigger(fx.store(), id, text, true).value(), TriggerSetOutcome::set());
    EXPECT_EQ(trigger_of(id), (StoredTrigger{id, text, true}));
  }
}

}  // namespace
}  // namespace qm

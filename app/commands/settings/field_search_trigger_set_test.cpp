#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/settings/testing/started_program.h"
#include "core/settings/settings_store.h"

namespace qm::app {
namespace {

class FieldSearchTriggerTest : public StartedProgramTest {
 protected:
  ordered_json set(const std::string& text) { return ok("field_search_trigger_set", {{"text", text}}); }
  static ordered_json status(const char* name) { return {{"status", name}}; }
  void give_trigger(const Id& clip, const std::string& trigger, bool ignore_case) {
    auto locked = state_->store->lock();
    ASSERT_TRUE(locked.db().execute_batch("UPDATE clips SET saved = 1, text_trigger = '" + trigger +
                                          "', trigger_ignore_case = " + (ignore_case ? "1" : "0") + " WHERE id = '" +
                                          id_text(clip) + "'"));
  }
};

TEST_F(FieldSearchTriggerTest, TheTextRules) {
  start();
  EXPECT_EQ(settings().field_search_trigger, "qqq");
  const std::string accented = "\u00e9\u00e0\u00fc\u00f6\u00e4\u00e8\u00ea\u00eb\u00ef\u00ee\u00f4\u00fb"
                               "\u00e7\u00f1\u00e1\u00ed\u00f3\u00fa\u00e2\u00ec\u00f2\u00f9\u00ff\u00e5";  // 24
  struct Case {
    std::string text;
    const char* status;
    std::string stored;
  } cases[] = {
      {"  ;s  ", "set", ";s"},
      {";s", "set", ";s"},  // its current value again
      {"x", "tooShort", ";s"},
      {std::string(24, 'z'), "set", std::string(24, 'z')},
      {std::string(25, 'z'), "tooLong", std::string(24, 'z')},
      {accented, "set", accented},
      {accented + "a", "tooLong", accented},
      {"a b", "space", accented},
      {"a\u00a0b", "space", accented},
      {"a\tb", "space", accented},
      {std::string("a\0b", 3), "space", accented},
      {" \n\t ", "removed", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set(c.text), status(c.status)) << c.text;
    EXPECT_EQ(settings().field_search_trigger, c.stored) << c.text;
  }
  // Invalid UTF-8 and a megabyte of text are answered, not taken.
  EXPECT_TRUE(set("\xff\xfe").is_object());
  EXPECT_EQ(set(std::string(1 << 20, 'q')), status("tooLong"));
  EXPECT_TRUE(error("field_search_trigger_set", ordered_json::object()).starts_with("invalid args `text`"));
}

TEST_F(FieldSearchTriggerTest, AClipsTriggerInAnyLetterCaseIsTakenAndAGoneClipHidesNoLaterOne) {
  start();
  const Id upper = text_clip("upper");
  give_trigger(upper, "QQX", false);
  const ordered_json taken = set("qqx");
  EXPECT_EQ(taken["status"], "taken");
  EXPECT_EQ(taken["by"]["id"], id_text(upper));
  EXPECT_EQ(settings().field_search_trigger, "qqq");

  const Id lower = text_clip("lower");
  give_trigger(lower, "zzk", true);
  EXPECT_EQ(set("ZZK")["by"]["id"], id_text(lower));
  EXPECT_EQ(set("zzz"), status("set"));

  // The first colliding trigger names a clip that no read finds any more, as one deleted between
  // reading the triggers and reading the clip: a later clip with the trigger still holds it.
  const Id gone = text_clip("gone");
  give_trigger(gone, "qqw", true);
  std::string hyphenated = id_text(gone);
  for (std::size_t at : {20u, 16u, 12u, 8u}) hyphenated.insert(at, "-");
  {
    auto locked = state_->store->lock();
    ASSERT_TRUE(locked.db().execute_batch("UPDATE clips SET id = '" + hyphenated + "' WHERE id = '" + id_text(gone) + "'"));
  }
  const Id later = text_clip("later");
  give_trigger(later, "QQW", false);
  const ordered_json held = set("qqw");
  EXPECT_EQ(held["status"], "taken");
  EXPECT_EQ(held["by"]["id"], id_text(later));
  EXPECT_EQ(settings().field_search_trigger, "zzz");
}

}  // namespace
}  // namespace qm::app

#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "core/store/db/statement.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class ClipSetTriggerTest : public StoreCommandTest {
 protected:
  ClipSetTriggerTest() {
    state_->refresh_clip_triggers = [this] { ++refreshed_; };
  }
  ordered_json set(const std::string& id, const ordered_json& trigger, const ordered_json& ignore_case = nullptr) {
    return value("clip_set_trigger", {{"id", id}, {"trigger", trigger}, {"ignoreCase", ignore_case}});
  }
  static ordered_json status(const char* name) { return {{"status", name}}; }
  // The clip's stored trigger, "<none>" without one.
  std::string stored(const std::string& id) {
    auto locked = state_->store->lock();
    auto rows = query_rows(locked.db(), "SELECT coalesce(text_trigger, '<none>') FROM clips WHERE id = ?",
                           {SqlValue::text(id)}, [](const Statement& row) { return row.text(0); });
    return rows && !rows->empty() ? rows->front() : std::string("<no clip>");
  }
  int refreshed_ = 0;
};

TEST_F(ClipSetTriggerTest, TheTriggerRules) {
  const std::string c = clip("greeting");
  struct Case {
    std::string trigger;
    const char* status;
    std::string stored;  // afterwards
  };
  const std::string long_spaced = std::string(20, 'a') + " " + std::string(20, 'b');
  const Case cases[] = {
      {"  ab  ", "set", "ab"},
      {"a", "tooShort", "ab"},
      {std::string(24, 'x'), "set", std::string(24, 'x')},
      {std::string(25, 'x'), "tooLong", std::string(24, 'x')},
      {"a b", "space", std::string(24, 'x')},
      {"a\tb", "space", std::string(24, 'x')},
      {"a\u00a0b", "space", std::string(24, 'x')},  // an inner no-break space
      {long_spaced, "space", std::string(24, 'x')},  // white space first, also over 24 characters
      {"a\x01z", "space", std::string(24, 'x')},
      {"\u00e4\u00f6", "set", "\u00e4\u00f6"},  // characters, not bytes
      {"  ", "removed", "<none>"},
  };
  int refreshes = 0;
  for (const auto& c_ : cases) {
    EXPECT_EQ(set(c, c_.trigger), status(c_.status)) << c_.trigger;
    const bool changed = std::string_view(c_.status) == "set" || std::string_view(c_.status) == "removed";
    EXPECT_EQ(take_events(), changed ? std::vector<std::string>{"clips:changed"} : std::vector<std::string>{});
    if (changed) ++refreshes;
    EXPECT_EQ(refreshed_, refreshes) << c_.trigger;
    EXPECT_EQ(stored(c), c_.stored) << c_.trigger;
  }
}

TEST_F(ClipSetTriggerTest, RemovingAndSettingOnUnsavedClips) {
  const std::string history = clip("history", false);
  // Removing answers removed also when there was none, and does not save the clip.
  for (const ordered_json& trigger : {ordered_json(nullptr), ordered_json(""), ordered_json(" \n ")})
    EXPECT_EQ(set(history, trigger), status("removed")) << trigger.dump();
  EXPECT_EQ(value("clip_set_trigger", {{"id", history}}), status("removed"));
  EXPECT_FALSE(saved(history));
  // Setting saves it.
  EXPECT_EQ(set(history, ";hi"), status("set"));
  EXPECT_TRUE(saved(history));
  EXPECT_EQ(set(id_text(Id::random_v4()), ";hi"), status("notFound"));
  EXPECT_EQ(set(id_text(Id::random_v4()), nullptr), status("notFound"));
  take_events();
  EXPECT_EQ(set(id_text(Id::random_v4()), "x y"), status("space"));  // the rules before the store
  EXPECT_TRUE(take_events().empty());
}

TEST_F(ClipSetTriggerTest, CollisionsNameTheOtherClip) {
  const std::string holder = clip("the holder"), c = clip("another");
  EXPECT_EQ(value("clip_set_title", {{"id", holder}, {"title", "Signature"}}), true);
  EXPECT_EQ(set(holder, "sig"), status("set"));
  EXPECT_EQ(set(holder, "sig"), status("set"));  // its own trigger is no collision
  take_events();
  const int refreshes = refreshed_;

  // Upper case with ignoreCase collides with the lower-case one.
  const ordered_json taken = set(c, "SIG", true);
  EXPECT_EQ(taken["status"], "taken");
  EXPECT_EQ(taken["by"]["id"], holder);
  EXPECT_EQ(taken["by"]["title"], "Signature");
  EXPECT_EQ(taken["by"]["masked"], false);
  EXPECT_EQ(taken["by"]["preview"], "the holder");
  EXPECT_EQ(set(c, "sig", false), (ordered_json{{"status", "taken"}, {"by", taken["by"]}}));
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(refreshed_, refreshes);
  EXPECT_EQ(stored(c), "<none>");
  // Both respecting case: stored.
  EXPECT_EQ(set(c, "SIG", false), status("set"));
  EXPECT_EQ(stored(c), "SIG");
}

TEST_F(ClipSetTriggerTest, AHolderTheStoreCannotReadBackIsTriedOnce) {
  // The holder's row is found by the collision test but not by its id (written in another form):
  // as a clip that vanished in between, the command tries once more and, colliding again, answers
  // notFound without storing.
  const std::string c = clip("mine");
  const std::string holder = clip("holder");
  EXPECT_EQ(set(holder, "sig"), status("set"));
  std::string upper = holder;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(exec("UPDATE clips SET id = upper(id) WHERE id = ?", holder), 1);
  EXPECT_EQ(set(c, "sig"), status("notFound"));
  EXPECT_EQ(stored(c), "<none>");
  // Once it is really gone, the trigger is free.
  EXPECT_EQ(exec("DELETE FROM clips WHERE id = ?", upper), 1);
  EXPECT_EQ(set(c, "sig"), status("set"));
}

TEST_F(ClipSetTriggerTest, BadArguments) {
  const std::string c = clip("x");
  EXPECT_EQ(run("clip_set_trigger", {{"id", "q"}, {"trigger", "ab"}}), Answer::failure("invalid clip id q"));
  EXPECT_EQ(run("clip_set_trigger", {{"id", c}, {"trigger", 12}}),
            Answer::failure("invalid args `trigger` for command `clip_set_trigger`: invalid type: integer `12`, "
                            "expected a string"));
  EXPECT_EQ(run("clip_set_trigger", {{"id", c}, {"trigger", "ab"}, {"ignoreCase", "yes"}}),
            Answer::failure("invalid args `ignoreCase` for command `clip_set_trigger`: invalid type: string \"yes\", "
                            "expected a boolean"));
  EXPECT_EQ(stored(c), "<none>");
  EXPECT_TRUE(take_events().empty());
}

}  // namespace
}  // namespace qm::app

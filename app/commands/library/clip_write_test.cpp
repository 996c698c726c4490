#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/commands/testing/store_command_fixture.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_filter.h"
#include "core/store/clips/masking.h"
#include "core/settings/settings_store.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class ClipWriteTest : public StoreCommandTest {
 protected:
  ClipWriteTest() {
    AppSettings settings;
    settings.rules = {{"secret-\\d+", "a secret", PrivacyAction::Mask}, {"drop-me", "", PrivacyAction::Discard}};
    state_->settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", settings);
    capture_->host = std::make_shared<CaptureHost>(
        CaptureHost::Parts{std::make_shared<PrivacyFilter>(), state_->store, nullptr, state_->settings, nullptr,
                           state_->clock});
    shell_.state().manage(capture_);
  }
  ordered_json write(const ordered_json& text, const ordered_json& title = nullptr,
                     const ordered_json& collections = ordered_json::array()) {
    return value("clip_write", {{"text", text}, {"title", title}, {"collections", collections}});
  }
  std::int64_t clip_count() { return integer("SELECT COUNT(*) FROM clips WHERE id <> ?", ""); }

  std::shared_ptr<CaptureRecord> capture_ = std::make_shared<CaptureRecord>();
};

TEST_F(ClipWriteTest, StoresTheTextAsASavedWrittenClip) {
  const std::string a = value("collection_create", {{"name", "A"}})["id"];
  const std::string gone = value("collection_create", {{"name", "Gone"}})["id"];
  EXPECT_EQ(value("collection_delete", {{"id", gone}}), true);
  take_events();

  const ordered_json written = write("  hello there  ", std::string(250, 't'), {a, gone});
  EXPECT_EQ(written["outcome"], "saved");
  const ordered_json& clip = written["clip"];
  EXPECT_EQ(clip["text"], "  hello there  ");  // stored with its blanks
  EXPECT_EQ(clip["title"], std::string(200, 't'));
  EXPECT_EQ(clip["saved"], true);
  EXPECT_EQ(clip["written"], true);
  EXPECT_EQ(clip["masked"], false);
  EXPECT_EQ(clip["collections"], ordered_json{a});
  EXPECT_EQ(clip["createdAt"], "2024-04-30T22:00:00Z");
  EXPECT_EQ(take_events(), (std::vector<std::string>{"clips:changed", "collections:changed"}));
}

TEST_F(ClipWriteTest, WritingAHistoryClipsTextSavesThatClip) {
  const std::string history = captured("copied earlier", ClipKind::Text, kStoreCommandNow - 60'000);
  EXPECT_EQ(value("clip_set_title", {{"id", history}, {"title", "Kept title"}}), true);
  EXPECT_EQ(exec("UPDATE clips SET saved = 0 WHERE id = ?", history), 1);
  take_events();

  ordered_json written = write("copied earlier");
  EXPECT_EQ(written["clip"]["id"], history);
  EXPECT_EQ(written["clip"]["saved"], true);
  EXPECT_EQ(written["clip"]["written"], true);
  EXPECT_EQ(written["clip"]["createdAt"], "2024-04-30T22:00:00Z");  // listed as made now
  EXPECT_EQ(written["clip"]["title"], "Kept title");          // no title keeps the title
  written = write("copied earlier", "New title");
  EXPECT_EQ(written["clip"]["title"], "New title");
  EXPECT_EQ(clip_count(), 1);
}

TEST_F(ClipWriteTest, TheCaptureRulesDecide) {
  // Masked by a rule: stored masked.
  const ordered_json masked = write("my secret-42");
  EXPECT_EQ(masked["outcome"], "masked");
  EXPECT_EQ(masked["clip"]["masked"], true);
  EXPECT_EQ(masked["clip"]["text"], nullptr);
  take_events();

  // A clip the user unmasked: the outcome follows the rule, the clip stays unmasked.
  const std::string id = masked["clip"]["id"];
  ASSERT_TRUE(unmask_clip(*state_->store, *Id::parse(id)));
  const ordered_json again = write("my secret-42");
  EXPECT_EQ(again["outcome"], "masked");
  EXPECT_EQ(again["clip"]["id"], id);
  EXPECT_EQ(again["clip"]["masked"], false);
  take_events();

  // Not kept: nothing stored, nothing told, a line in the log.
  ::qm::testing::LogCapture log;
  const std::string big(1'048'577, 'x');
  EXPECT_EQ(write("please drop-me now"), (ordered_json{{"outcome", "ruleMatch"}, {"clip", nullptr}}));
  EXPECT_EQ(write(big), (ordered_json{{"outcome", "tooLarge"}, {"clip", nullptr}}));
  EXPECT_TRUE(log.contains("written clip not stored: Some(RuleMatch)"));
  EXPECT_TRUE(log.contains("written clip not stored: Some(TooLarge)"));
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(clip_count(), 1);
  // Just under the limit is kept.
  EXPECT_EQ(write(std::string(1'048'576, 'y'))["outcome"], "saved");
}

TEST_F(ClipWriteTest, BadTextsAndIdsStoreNothing) {
  const std::string empty = "a written clip cannot be empty";
  struct Case {
    ordered_json args;
    Answer answer;
  };
  const Case cases[] = {
      {{{"text", ""}, {"collections", ordered_json::array()}}, Answer::failure(empty)},
      {{{"text", " \n\u3000"}, {"collections", ordered_json::array()}}, Answer::failure(empty)},
      {{{"text", "x"}, {"collections", {"nope"}}}, Answer::failure("invalid collection id nope")},
      {{{"text", " "}, {"collections", {"nope"}}}, Answer::failure(empty)},  // the text first
      {{{"collections", ordered_json::array()}},
       Answer::failure("invalid args `text` for command `clip_write`: command clip_write missing required key text")},
      {{{"text", "x"}},
       Answer::failure("invalid args `collections` for command `clip_write`: command clip_write missing required key "
                       "collections")},
      {{{"text", "x"}, {"title", 5}, {"collections", ordered_json::array()}},
       Answer::failure("invalid args `title` for command `clip_write`: invalid type: integer `5`, expected a string")},
  };
  for (const auto& c : cases) EXPECT_EQ(run("clip_write", c.args), c.answer) << c.args.dump();
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(clip_count(), 0);
}

}  // namespace
}  // namespace qm::app

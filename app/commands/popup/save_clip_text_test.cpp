// Editing a clip's text from the popup: the capture rules judge the new text, the first original
// stays, and a text another clip holds folds that clip into the edited one.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/commands/testing/store_command_fixture.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_filter.h"
#include "core/queue/paste_queue.h"
#include "core/settings/settings_store.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

class SaveClipTextTest : public StoreCommandTest {
 protected:
  SaveClipTextTest() {
    AppSettings settings;
    settings.rules = {{"secret-\\d+", "a secret", PrivacyAction::Mask}, {"drop-me", "", PrivacyAction::Discard}};
    state_->settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", settings);
    state_->paste_queue = std::make_shared<PasteQueue>();
    state_->refresh_clip_triggers = [this] { ++refreshed_; };
    capture_->host = std::make_shared<CaptureHost>(CaptureHost::Parts{
        std::make_shared<PrivacyFilter>(), state_->store, nullptr, state_->settings, nullptr, state_->clock});
    shell_.state().manage(capture_);
  }
  ordered_json save(const std::string& id, const std::string& text) {
    return value("save_clip_text", {{"id", id}, {"text", text}});
  }
  ordered_json for_edit(const std::string& id) { return value("clip_for_edit", {{"id", id}}); }
  static ordered_json edit(const std::string& text, const ordered_json& original) {
    return {{"text", text}, {"original", original}};
  }
  bool stored(const std::string& id) { return integer("SELECT count(*) FROM clips WHERE id = ?", id) == 1; }

  std::shared_ptr<CaptureRecord> capture_ = std::make_shared<CaptureRecord>();
  int refreshed_ = 0;
};

TEST_F(SaveClipTextTest, TheOutcomesOfAnEdit) {
  const std::string id = clip("first", false);
  EXPECT_EQ(for_edit(id), edit("first", nullptr));

  const struct {
    const char* text;
    ordered_json outcome;
    ordered_json then;  // clip_for_edit afterwards, or null when it refuses
    std::vector<std::string> events;
  } rows[] = {
      {"second", "saved", edit("second", "first"), {"clips:changed"}},
      {"second", "unchanged", edit("second", "first"), {}},
      {" ", "saved", edit(" ", "first"), {"clips:changed"}},
      {"third", "saved", edit("third", "first"), {"clips:changed"}},
      {"first", "saved", edit("first", nullptr), {"clips:changed"}},
      {"please drop-me", "ruleMatch", edit("first", nullptr), {}},
      {"secret-42", "masked", nullptr, {"clips:changed"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(save(id, row.text), row.outcome);
    EXPECT_EQ(take_events(), row.events);
    if (row.then.is_null()) {
      const Answer refused = run("clip_for_edit", {{"id", id}});
      EXPECT_EQ(refused.text, "clip cannot be edited");
    } else {
      EXPECT_EQ(for_edit(id), row.then);
    }
  }
  const Answer masked = run("save_clip_text", {{"id", id}, {"text", "x"}});
  EXPECT_EQ(masked.text, "clip cannot be edited");
}

TEST_F(SaveClipTextTest, RefusalsAndBadInput) {
  const std::string id = clip("text", false);
  const std::string picture = captured(R"({"width":1,"height":1})", ClipKind::Image);
  testing::LogCapture log;
  EXPECT_EQ(save(id, std::string(2 * 1024 * 1024, 'a')), "tooLarge");
  EXPECT_TRUE(log.contains("edit of clip " + id + " not stored"));
  const struct {
    ordered_json args;
    std::string answer;
  } rows[] = {
      {{{"id", id}, {"text", ""}}, "an edit cannot leave a clip empty"},
      {{{"id", picture}, {"text", "x"}}, "clip cannot be edited"},
      {{{"id", id_text(Id::random_v4())}, {"text", "x"}}, "clip not found"},
      {{{"id", "nope"}, {"text", "x"}}, "invalid clip id nope"},
  };
  for (const auto& row : rows) EXPECT_EQ(run("save_clip_text", row.args).text, row.answer) << row.args.dump();
  EXPECT_EQ(run("clip_for_edit", {{"id", picture}}).text, "clip cannot be edited");
  EXPECT_TRUE(run("save_clip_text", {{"id", id}}).text.starts_with("invalid args `")) << "no text";
  EXPECT_EQ(for_edit(id), edit("text", nullptr));
  EXPECT_EQ(refreshed_, 0);
}

TEST_F(SaveClipTextTest, IntoAnotherClipsTextFoldsItAndNoQueueEntryNamesItAfterwards) {
  const std::string a = clip("alpha", false);
  const std::string b = clip("beta", true);
  state_->paste_queue->queue_append(*Id::parse(b));
  EXPECT_EQ(save(a, "beta"), "saved");
  EXPECT_TRUE(stored(a));
  EXPECT_FALSE(stored(b));
  EXPECT_TRUE(saved(a)) << "the folded clip's saved mark";
  EXPECT_FALSE(state_->paste_queue->queue_contains(*Id::parse(b))) << "outside a form run its entries go";
  EXPECT_EQ(refreshed_, 1);
}

}  // namespace
}  // namespace qm::app

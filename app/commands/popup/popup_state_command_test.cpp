// The popup's state and its two marks over a real start: what one answer holds around the list,
// the chips among it, pinning and the end of the own-rules review.
#include "app/queue/testing/queue_road_fixture.h"
#include "core/capture/capture_host.h"
#include "core/store/db/query.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;
using testing_queue::QueueRoadFixture;

class PopupStateCommandTest : public QueueRoadFixture {
 public:
  Id stored(std::string text, std::optional<std::string> app, std::optional<std::string> site = std::nullopt,
            bool without_own_rules = false) {
    CapturedClip clip;
    clip.content = Bytes(text.begin(), text.end());
    clip.source_app = std::move(app);
    clip.source_site = std::move(site);
    clip.size_bytes = text.size();
    clip.without_own_rules = without_own_rules;
    auto out = state_->store->insert_captured(std::move(clip));
    EXPECT_TRUE(out);
    return out ? out->clip.id : Id{};
  }
  void sql(std::string_view statement, const Id& id) {
    auto locked = state_->store->lock();
    ASSERT_TRUE(run_changes(locked.db(), statement, {SqlValue::text(id_text(id))}));
  }
  std::vector<std::string> clip_events() {
    std::vector<std::string> out;
    for (const auto& d : events("clips:changed", "popup")) out.push_back(d.payload);
    return out;
  }
};

TEST_F(PopupStateCommandTest, AnEmptyStoreAnswersEveryKeyInItsOrder) {
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) {
    s.hotkey = "Ctrl+Alt+V";
    s.keybindings = {{"pasteNext", "Ctrl+N"}};
    s.hidden_transforms = {"upper"};
  }));
  const ordered_json answer = value("popup_state");
  std::vector<std::string> keys;
  for (const auto& [key, _] : answer.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"isIndexing", "totalCount", "hotkey", "keybindings", "hiddenTransforms",
                                            "pinnedTransforms", "quickTransforms", "chips", "windowsHistory", "queue",
                                            "clipsWithoutOwnRules", "clipboardClip"}));
  EXPECT_EQ(answer["totalCount"], 0);
  EXPECT_EQ(answer["hotkey"], "Ctrl+Alt+V");
  EXPECT_EQ(answer["keybindings"], (ordered_json{{"pasteNext", "Ctrl+N"}}));
  EXPECT_EQ(answer["hiddenTransforms"], ordered_json::array({"upper"}));
  EXPECT_EQ(answer["quickTransforms"].dump(), R"({"text":"plainText","image":"ocrText","files":"pathsFull"})");
  EXPECT_EQ(answer["chips"], ordered_json::array());
  EXPECT_EQ(answer["windowsHistory"], 0);
  EXPECT_EQ(answer["queue"], ordered_json::array());
  EXPECT_EQ(answer["clipsWithoutOwnRules"], 0);
  EXPECT_TRUE(answer["clipboardClip"].is_null());
}

TEST_F(PopupStateCommandTest, CountsChipsQueueAndTheClipOnTheClipboard) {
  std::vector<std::pair<std::string, std::optional<std::string>>> asked;
  state_->app_icon_for_process = [&](std::string_view name, const std::optional<std::string>& exe) {
    asked.emplace_back(std::string(name), exe);
  };
  const Id a = stored("one", "Editor");
  stored("two", "Browser", "example.com");
  stored("three", "Browser", "", true);
  const Id d = stored("four", std::nullopt);
  sql("UPDATE clips SET origin = 3 WHERE id = ?", d);
  value("queue_add", {{"id", id_text(a)}});

  // The clipboard holds the first clip, as capture publishes it.
  records_->find<CaptureRecord>()->host->publish_capture_status(a, false);
  const ordered_json answer = value("popup_state");
  EXPECT_EQ(answer["totalCount"], 4);
  // The clip of the empty site counts for a site chip of its own, not for its program.
  ASSERT_EQ(answer["chips"].size(), 3u) << answer["chips"].dump();
  const ordered_json site{{"kind", "site"}, {"app", nullptr}, {"site", "example.com"}, {"iconId", nullptr}, {"count", 1}};
  const ordered_json empty_site{{"kind", "site"}, {"app", nullptr}, {"site", ""}, {"iconId", nullptr}, {"count", 1}};
  const ordered_json app{{"kind", "app"}, {"app", "Editor"}, {"site", nullptr}, {"iconId", "editor"}, {"count", 1}};
  std::vector<std::string> chips;
  for (const auto& chip : answer["chips"]) chips.push_back(chip.dump());
  std::ranges::sort(chips);
  std::vector<std::string> expected{site.dump(), empty_site.dump(), app.dump()};
  std::ranges::sort(expected);
  EXPECT_EQ(chips, expected);
  EXPECT_EQ(answer["windowsHistory"], 1);
  EXPECT_EQ(answer["clipsWithoutOwnRules"], 1);
  ASSERT_EQ(answer["queue"].size(), 1u);
  EXPECT_EQ(answer["queue"][0]["clip"]["id"], id_text(a));
  EXPECT_EQ(answer["clipboardClip"], id_text(a));
  EXPECT_NE(std::ranges::find(asked, std::pair<std::string, std::optional<std::string>>{"Editor", std::nullopt}),
            asked.end());
}

TEST_F(PopupStateCommandTest, PinningSavesAndUnpinningKeepsTheClipSaved) {
  const Id clip = stored("pin me", "Editor");
  EXPECT_EQ(value("toggle_pin", {{"id", id_text(clip)}}), true);
  auto read = state_->store->get_clip(clip);
  ASSERT_TRUE(read && *read);
  EXPECT_TRUE((*read)->pinned);
  EXPECT_TRUE((*read)->saved);
  EXPECT_EQ(value("toggle_pin", {{"id", id_text(clip)}}), false);
  read = state_->store->get_clip(clip);
  EXPECT_FALSE((*read)->pinned);
  EXPECT_TRUE((*read)->saved);
  EXPECT_EQ(clip_events(), (std::vector<std::string>{"null", "null"}));
}

TEST_F(PopupStateCommandTest, PinningAGoneClipOrJunkAnswersItsErrorAndTellsNobody) {
  const Id clip = stored("gone", "Editor");
  ASSERT_TRUE(state_->store->remove_clips(clip));
  const std::size_t before = clip_events().size();
  Answer gone = run("toggle_pin", {{"id", id_text(clip)}});
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.text, "clip not found");
  Answer junk = run("toggle_pin", {{"id", "xyz"}});
  EXPECT_FALSE(junk.ok);
  EXPECT_EQ(junk.text, "invalid clip id xyz");
  EXPECT_EQ(clip_events().size(), before);
}

TEST_F(PopupStateCommandTest, FinishingTheReviewClearsTheMarksAndAlwaysTellsThePages) {
  value("finish_own_rules_review");
  EXPECT_TRUE(log_.contains("0 clips kept without the own privacy rules are no longer offered for review"));
  stored("a", "Editor", std::nullopt, true);
  stored("b", "Editor", std::nullopt, true);
  EXPECT_EQ(value("popup_state")["clipsWithoutOwnRules"], 2);
  EXPECT_TRUE(value("finish_own_rules_review").is_null());
  EXPECT_TRUE(log_.contains("2 clips kept without the own privacy rules are no longer offered for review"));
  EXPECT_EQ(value("popup_state")["clipsWithoutOwnRules"], 0);
  EXPECT_EQ(clip_events().size(), 2u);
}

}  // namespace
}  // namespace qm::app

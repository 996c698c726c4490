#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/commands/testing/store_command_fixture.h"
#include "core/capture/capture_host.h"
#include "core/policy/policy_reader.h"

namespace qm::app {
namespace {

constexpr TimeMs kMinute = 60'000;
constexpr TimeMs kDay = 86'400'000;

class RetentionPolicy final : public PolicyReader {
 public:
  std::optional<std::uint32_t> days;
  PolicyValue policy_value(PolicyValueName name) const override {
    if (name != PolicyValueName::kMaxRetentionDays || !days) return {};
    return {PolicyValue::Number{*days}};
  }
};

class HistoryPruneCountTest : public StoreCommandTest {
 protected:
  HistoryPruneCountTest() {
    capture_->host = std::make_shared<CaptureHost>(
        CaptureHost::Parts{.privacy = nullptr, .store = state_->store, .blobs = nullptr, .settings = nullptr,
                           .policy = policy_, .clock = state_->clock});
    shell_.state().manage(capture_);
  }
  ordered_json count(const ordered_json& args) { return value("history_prune_count", args); }
  // `n` unsaved clips, the oldest first, one minute apart, ending `end_minutes_ago` before now.
  std::vector<std::string> history(int n, TimeMs end_minutes_ago = 0) {
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i)
      ids.push_back(captured("clip " + std::to_string(i) + "/" + std::to_string(end_minutes_ago), ClipKind::Text,
                             kStoreCommandNow - (end_minutes_ago + n - 1 - i) * kMinute));
    return ids;
  }
  // Pinned and still unsaved, as an older history can hold them.
  void pin(const std::string& id) { ASSERT_EQ(exec("UPDATE clips SET pinned = 1 WHERE id = ?", id), 1); }

  std::shared_ptr<RetentionPolicy> policy_ = std::make_shared<RetentionPolicy>();
  std::shared_ptr<CaptureRecord> capture_ = std::make_shared<CaptureRecord>();
};

TEST_F(HistoryPruneCountTest, TheClipLimitIsHeldToItsRangeAndNoAgeLimitReadsAlike) {
  EXPECT_EQ(count({{"maxClips", 100}}), 0);  // an empty store
  history(150);
  for (int limit : {0, 50, 100}) EXPECT_EQ(count({{"maxClips", limit}}), 50) << limit;
  EXPECT_EQ(count({{"maxClips", 149}}), 1);
  EXPECT_EQ(count({{"maxClips", 250'000}}), count({{"maxClips", 100'000}}));
  EXPECT_EQ(count({{"maxClips", 100'000}}), 0);
  for (const ordered_json& none : {ordered_json(0), ordered_json(nullptr)})
    EXPECT_EQ(count({{"maxClips", 100}, {"deleteAfterMinutes", none}}), 50) << none.dump();
  // An age limit adds the clips older than it: those more than 120 minutes ago, 29 of them.
  EXPECT_EQ(count({{"maxClips", 100'000}, {"deleteAfterMinutes", 120}}), 29);
  EXPECT_EQ(count({{"maxClips", 100}, {"deleteAfterMinutes", 120}}), 50);  // each clip once
}

TEST_F(HistoryPruneCountTest, PinnedAndSavedClipsKeepTheirPlaces) {
  const std::vector<std::string> ids = history(150);
  pin(ids[10]);  // among the 50 oldest
  EXPECT_EQ(count({{"maxClips", 100}}), 49);
  // A pinned clip among the newest takes one of the places, so the 101st newest is still counted.
  pin(ids[140]);
  EXPECT_EQ(count({{"maxClips", 100}}), 49);
  // Saved clips never count by the limits, however old; the age limit passes the pinned ones.
  const std::string old = clip("kept for years");
  ASSERT_EQ(exec("UPDATE clips SET created_at = 0 WHERE id = ?", old), 1);
  // (the 148 clips more than a minute old, less the two pinned ones)
  EXPECT_EQ(count({{"maxClips", 100}, {"deleteAfterMinutes", 1}}), 146);
}

TEST_F(HistoryPruneCountTest, ThePolicysAgeCountsSavedClipsToo) {
  captured("a month ago", ClipKind::Text, kStoreCommandNow - 31 * kDay);
  const std::string saved_old = clip("saved");
  ASSERT_EQ(exec("UPDATE clips SET created_at = created_at - 2678400000 WHERE id = ?", saved_old), 1);  // 31 days
  captured("yesterday", ClipKind::Text, kStoreCommandNow - kDay);
  struct Case {
    std::optional<std::uint32_t> days;
    int counted;
  } cases[] = {{std::nullopt, 0}, {0, 0}, {30, 2}, {4'000'000'000u, 0}};
  for (const Case& c : cases) {
    policy_->days = c.days;
    EXPECT_EQ(count({{"maxClips", 100}}), c.counted) << c.days.value_or(-1);
  }
}

TEST_F(HistoryPruneCountTest, ArgumentsOfAnotherTypeAreTheArgumentError) {
  const ordered_json cases[] = {ordered_json::object(), {{"maxClips", -1}}, {{"maxClips", 1.5}}, {{"maxClips", "100"}},
                                {{"maxClips", 100}, {"deleteAfterMinutes", "5"}}, {{"maxClips", 100}, {"deleteAfterMinutes", -5}}};
  for (const ordered_json& args : cases) {
    const Answer answer = run("history_prune_count", args);
    EXPECT_FALSE(answer.ok) << args.dump();
    EXPECT_TRUE(answer.text.starts_with("invalid args `")) << answer.text;
  }
}

}  // namespace
}  // namespace qm::app

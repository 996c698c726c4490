// What the typing watch is given: the stored clips' triggers after each refresh, nothing of a
// deleted clip, and an empty list while the policy forbids triggers.
#include "app/key_capture/clip_triggers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/capture/capture_record.h"
#include "app/capture/clip_deletions.h"
#include "app/key_capture/key_capture_record.h"
#include "app/state/app_state.h"
#include "core/capture/pending_deletions.h"
#include "core/crypto/content_cipher.h"
#include "core/settings/settings_store.h"
#include "core/store/db/query.h"
#include "core/store/clips/capture.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/key_capture/testing/capture_fixture.h"

namespace qm::app {
namespace {

namespace capture_message = platform::capture_message;

class ClipTriggersTest : public qm::testing::CaptureFixture {
 protected:
  ClipTriggersTest() {
    std::filesystem::create_directories(env_.data_dir());
    auto store = open_store(env_.data_dir() / "quillmere.db", std::make_shared<ContentCipher>(MasterKey::random()),
                            std::make_shared<SystemClock>());
    EXPECT_TRUE(store);
    state_.store = *store;
    EXPECT_TRUE(state_.store->migrate_and_index());
    AppSettings settings;
    settings.field_search_mode = FieldSearchMode::Hotkey;  // no search trigger, only the clips'
    settings.field_search_hotkey = "";
    state_.settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", settings);
    state_.policy_flag = [this](std::string_view name) -> std::optional<bool> {
      if (name == "DisableTriggers" && triggers_forbidden_) return true;
      return std::nullopt;
    };
    keys_.key_capture = std::shared_ptr<platform::KeyCapture>(std::shared_ptr<void>{}, &capture_);
  }

  Id clip_with_trigger(const std::string& text, const std::string& trigger, bool ignore_case) {
    CapturedClip clip;
    clip.content = Bytes(text.begin(), text.end());
    auto stored = state_.store->insert_captured(std::move(clip));
    EXPECT_TRUE(stored);
    // Written as the store's trigger setter writes it (its header and the watch's name one type
    // alike, so this test keeps to the watch's).
    auto locked = state_.store->lock();
    auto set = run_changes(locked.db(), "UPDATE clips SET text_trigger = ?, trigger_ignore_case = ? WHERE id = ?",
                           {SqlValue::text(trigger), SqlValue::integer(ignore_case ? 1 : 0),
                            SqlValue::text(id_text(stored->clip.id))});
    EXPECT_TRUE(set && *set == 1);
    return stored->clip.id;
  }
  // The triggers of the latest list the watch was sent.
  std::vector<std::pair<std::string, bool>> last_sent(std::size_t sends) {
    auto sent = seen_.wait_for<capture_message::SetTriggers>(sends);
    EXPECT_GE(sent.size(), sends);
    std::vector<std::pair<std::string, bool>> out;
    if (sent.empty()) return out;
    for (const auto& t : sent.back().texts) out.emplace_back(t.text, t.ignore_case);
    return out;
  }

  AppState state_;
  KeyCaptureRecord keys_;
  bool triggers_forbidden_ = false;
};

TEST_F(ClipTriggersTest, TheWatchGetsTheStoredTriggersAndLosesADeletedClips) {
  const Id regards = clip_with_trigger("Best regards", "mfg", false);
  clip_with_trigger("Ärger", "ärger", true);
  refresh_clip_triggers(state_, keys_);
  EXPECT_EQ(last_sent(1), (std::vector<std::pair<std::string, bool>>{{"mfg", false}, {"ärger", true}}));

  ASSERT_TRUE(state_.store->remove_clip(regards));
  refresh_clip_triggers(state_, keys_);
  EXPECT_EQ(last_sent(2), (std::vector<std::pair<std::string, bool>>{{"ärger", true}}));
}

// As the popup's deletion and undo run: the watch is handed the list again after each.
TEST_F(ClipTriggersTest, ADeletedClipsTriggerLeavesTheWatchAndAnUndoBringsItBack) {
  const Id regards = clip_with_trigger("Best regards", "mfg", false);
  clip_with_trigger("Signature", ";sig", false);
  state_.clock = std::make_shared<SystemClock>();
  state_.refresh_clip_triggers = [this] { refresh_clip_triggers(state_, keys_); };
  CaptureRecord capture;
  capture.data_dir = env_.data_dir();
  capture.pending_deletions = std::make_shared<PendingDeletions>();
  refresh_clip_triggers(state_, keys_);
  EXPECT_EQ(last_sent(1).size(), 2u);

  ASSERT_TRUE(delete_clip_and_tidy(state_, capture, regards));
  EXPECT_EQ(last_sent(2), (std::vector<std::pair<std::string, bool>>{{";sig", false}}));
  EXPECT_EQ(undo_deletions(state_, capture).restored, 1u);
  EXPECT_EQ(last_sent(3).size(), 2u);
}

TEST_F(ClipTriggersTest, APolicyAgainstTriggersEmptiesTheWatchAndItsLoopNoticesTheChange) {
  clip_with_trigger("Best regards", "mfg", false);
  refresh_clip_triggers(state_, keys_);
  EXPECT_EQ(last_sent(1).size(), 1u);

  triggers_forbidden_ = true;
  TriggerPolicyWatch watch;
  std::thread loop([&] { watch.run(state_, keys_, std::chrono::milliseconds(1), true); });
  EXPECT_TRUE(last_sent(2).empty()) << "the loop re-armed the watch with nothing";
  watch.stop();
  loop.join();
  refresh_clip_triggers(state_, keys_);
  EXPECT_TRUE(last_sent(3).empty());
  EXPECT_EQ(state_.policy_set("DisableTriggers"), true);
}

}  // namespace
}  // namespace qm::app

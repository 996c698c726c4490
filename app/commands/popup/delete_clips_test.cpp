// Deleting clips with undo through the popup's commands, over a real store, payload files and
// received files in a temporary data folder, on a clock the test moves.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "app/capture/capture_record.h"
#include "app/capture/clip_deletions.h"
#include "app/commands/testing/store_command_fixture.h"
#include "core/capture/pending_deletions.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/encode_png.h"
#include "core/queue/paste_queue.h"
#include "core/store/payload_removals.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHexA = "00112233445566778899aabbccddeeff";

class MovingClock final : public Clock {
 public:
  TimeMs now_ms() const override { return now.load(); }
  std::atomic<TimeMs> now{kStoreCommandNow};
};

class DeleteClipsTest : public StoreCommandTest {
 protected:
  DeleteClipsTest() {
    state_->clock = clock_;
    cipher_ = std::make_shared<ContentCipher>(MasterKey::random());
    state_->blob_files = std::make_shared<BlobFiles>(env_.data_dir() / "blobs", cipher_);
    state_->deleted_clip_files = std::make_shared<PendingPayloadRemovals>(state_->blob_files, state_->store);
    state_->paste_queue = std::make_shared<PasteQueue>();
    state_->refresh_clip_triggers = [this] { ++refreshed_; };
    capture_->data_dir = env_.data_dir();
    capture_->pending_deletions = std::make_shared<PendingDeletions>();
    shell_.state().manage(capture_);
  }
  ~DeleteClipsTest() override {
    // A sweeper still waiting ends with the test.
    release_sweeper(false);
    runtime_.shutdown();
  }

  void later(TimeMs ms) { clock_->now += ms; }
  ordered_json delete_one(const std::string& id) { return value("delete_clip", {{"id", id}}); }
  ordered_json delete_many(const ordered_json& ids) { return value("delete_clips", {{"ids", ids}}); }
  ordered_json undo() { return value("undo_delete", ordered_json::object()); }
  static ordered_json outcome(int deleted, int failed, int undoable, TimeMs until) {
    return {{"deleted", deleted}, {"failed", failed}, {"undoable", undoable}, {"undoUntil", until}};
  }
  static ordered_json undone(int restored, int failed) { return {{"restored", restored}, {"failed", failed}}; }
  bool stored(const std::string& id) { return integer("SELECT count(*) FROM clips WHERE id = ?", id) == 1; }

  // A files clip whose one file lies in its own received folder.
  std::string received_clip(const std::string& folder) {
    const fs::path file = env_.data_dir() / "received" / folder / "a.txt";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    return captured(ordered_json::array({file.string()}).dump(), ClipKind::Files);
  }
  // A picture clip with its payload file; its id and the file.
  std::pair<std::string, fs::path> picture_clip(const std::string& marker) {
    const Id id = Id::random_v4();
    auto blob = state_->blob_files->write_blob(id, as_bytes(std::string_view(marker)));
    EXPECT_TRUE(blob);
    CapturedClip c;
    c.kind = ClipKind::Image;
    c.content = to_bytes(R"({"width":1,"height":1,"format":"PNG","hash":")" + marker + "\"}");
    c.blob_path = *blob;
    auto out = insert_captured_clip(*state_->store, c, kStoreCommandNow);
    EXPECT_TRUE(out);
    return {id_text(out->clip.id), *state_->blob_files->resolve(*blob)};
  }

  // The sweeper's pause as the test holds it: each round waits until the test lets it go, and
  // then the clock has moved 13 s.
  void hold_sweeper() {
    capture_->deletion_sweep_pause = [this](std::chrono::milliseconds pause) {
      std::unique_lock lock(sweep_mutex_);
      ++sweepers_waiting_;
      sweep_moved_.notify_all();
      sweep_moved_.wait(lock, [this] { return sweep_go_ > 0; });
      --sweep_go_;
      --sweepers_waiting_;
      if (!sweep_on_) return false;
      clock_->now += pause.count();
      return true;
    };
  }
  void wait_for_sweepers(int waiting) {
    std::unique_lock lock(sweep_mutex_);
    ASSERT_TRUE(sweep_moved_.wait_for(lock, std::chrono::seconds(30), [&] { return sweepers_waiting_ == waiting; }));
  }
  void release_sweeper(bool go_on) {
    std::lock_guard lock(sweep_mutex_);
    sweep_on_ = go_on;
    sweep_go_ += go_on ? 1 : 1000;
    sweep_moved_.notify_all();
  }

  std::shared_ptr<MovingClock> clock_ = std::make_shared<MovingClock>();
  std::shared_ptr<ContentCipher> cipher_;
  std::shared_ptr<CaptureRecord> capture_ = std::make_shared<CaptureRecord>();
  int refreshed_ = 0;
  std::mutex sweep_mutex_;
  std::condition_variable sweep_moved_;
  int sweepers_waiting_ = 0;
  int sweep_go_ = 0;
  bool sweep_on_ = true;
};

TEST_F(DeleteClipsTest, ADeletionJoinsTheBatchUntilItsNewestIsTwelveSecondsOld) {
  const struct {
    const char* what;
    TimeMs gap;
    int undoable;
    bool first_back;
  } rows[] = {
      {"11.9 s later joins", 11'900, 2, true},
      {"12 s later starts a new batch", 12'000, 1, false},
      {"a clock set back a second counts as expired", -1'000, 1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string first = received_clip(kHexA);
    const std::string second = clip(std::string("second ") + row.what, false);
    const ordered_json one = delete_one(first);
    EXPECT_EQ(one, (ordered_json{{"undoable", 1}, {"undoUntil", clock_->now + 10'000}}));
    later(row.gap);
    EXPECT_EQ(delete_one(second), (ordered_json{{"undoable", row.undoable}, {"undoUntil", clock_->now + 10'000}}));
    EXPECT_EQ(fs::exists(env_.data_dir() / "received" / kHexA), row.first_back)
        << "the closed batch's received files go at once";
    EXPECT_EQ(undo(), undone(row.undoable, 0));
    EXPECT_EQ(stored(first), row.first_back);
    EXPECT_TRUE(stored(second));
    EXPECT_EQ(undo(), undone(0, 0)) << "a second undo finds nothing";
    ASSERT_TRUE(state_->store->clear_history(true));
    later(60'000);
  }
}

TEST_F(DeleteClipsTest, AnUndoAtTwelveSecondsRestoresNothingAndDropsTheFiles) {
  const std::string files = received_clip(kHexA);
  delete_one(files);
  later(12'000);
  EXPECT_EQ(undo(), undone(0, 0));
  EXPECT_FALSE(stored(files));
  EXPECT_FALSE(fs::exists(env_.data_dir() / "received" / kHexA));
}

TEST_F(DeleteClipsTest, SeveralIdsShareOneDeletionTimeAndBadTextsCountAsFailed) {
  const std::string kept = clip("kept", false);
  const std::string gone = id_text(Id::random_v4());
  EXPECT_EQ(delete_many(ordered_json::array({"x", gone, kept})), outcome(1, 2, 1, clock_->now + 10'000));
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});
  EXPECT_EQ(refreshed_, 1) << "its triggers are read again";

  EXPECT_EQ(delete_many(ordered_json::array()), outcome(0, 0, 0, 0));
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(refreshed_, 1);

  const std::string a = clip("a", false);
  const std::string b = clip("b", false);
  EXPECT_EQ(delete_many(ordered_json::array({a, a, b})), outcome(2, 1, 3, clock_->now + 10'000)) << "joins the batch";
  EXPECT_EQ(undo(), undone(3, 0));
  EXPECT_EQ(take_events(), (std::vector<std::string>{"clips:changed", "clips:changed", "forms:changed"}));
}

TEST_F(DeleteClipsTest, OneClipTwiceAnswersNotFoundAndLeavesTheBatch) {
  const std::string a = clip("a", false);
  delete_one(a);
  const Answer again = run("delete_clip", {{"id", a}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.text, "clip not found");
  const Answer junk = run("delete_clip", {{"id", "junk"}});
  EXPECT_EQ(junk.text, "invalid clip id junk");
  EXPECT_EQ(undo(), undone(1, 0));
}

TEST_F(DeleteClipsTest, AHundredThousandIdsOfJunkRepeatsAndRealClips) {
  std::vector<std::string> real;
  for (int i = 0; i < 3; ++i) real.push_back(clip("real " + std::to_string(i), false));
  // Mostly junk, which costs no store work; every hundredth text names one of the clips again.
  ordered_json ids = ordered_json::array();
  for (int i = 0; i < 100'000; ++i) {
    if (i % 100 == 0) ids.push_back(real[static_cast<std::size_t>(i / 100) % 3]);
    else ids.push_back("junk " + std::to_string(i));
  }
  const ordered_json out = delete_many(ids);
  EXPECT_EQ(out["deleted"], 3);
  EXPECT_EQ(out["failed"], 100'000 - 3);
  EXPECT_EQ(undo(), undone(3, 0));
}

TEST_F(DeleteClipsTest, AnUndonePictureKeepsItsFileAndAnEvictedOneLosesIt) {
  auto [picture, file] = picture_clip("p1");
  delete_one(picture);
  EXPECT_TRUE(fs::exists(file)) << "kept while the undo can bring it back";
  EXPECT_EQ(undo(), undone(1, 0));
  EXPECT_TRUE(fs::exists(file));
  ASSERT_TRUE(state_->store->get_clip(*Id::parse(picture)).value()->blob_path);

  delete_one(picture);
  later(12'000);
  delete_one(clip("next", false));
  EXPECT_FALSE(fs::exists(file)) << "the evicted batch's payload file";
}

TEST_F(DeleteClipsTest, AnUndonePictureShowsItsPictureAgain) {
  const Id id = Id::random_v4();
  auto blob = state_->blob_files->write_blob(id, *encode_png(40, 20, Bytes(40u * 20u * 4, 0x33)));
  ASSERT_TRUE(blob);
  CapturedClip c;
  c.kind = ClipKind::Image;
  c.content = to_bytes(R"({"width":40,"height":20,"format":"PNG","hash":"undone"})");
  c.blob_path = *blob;
  auto stored = insert_captured_clip(*state_->store, c, kStoreCommandNow);
  ASSERT_TRUE(stored);
  const std::string picture = id_text(stored->clip.id);
  const ordered_json ids = ordered_json::array({picture});
  ASSERT_EQ(value("clip_thumbnails", {{"ids", ids}}).size(), 1u);
  delete_one(picture);
  EXPECT_FALSE(state_->thumbnails->find(stored->clip.id)) << "the deleted clip's thumbnail went";
  EXPECT_EQ(value("clip_thumbnails", {{"ids", ids}}), ordered_json::object());
  EXPECT_EQ(undo(), undone(1, 0));
  const ordered_json again = value("clip_thumbnails", {{"ids", ids}});
  ASSERT_EQ(again.size(), 1u) << "its payload file stayed for the undo";
  EXPECT_TRUE(again[picture].get<std::string>().starts_with("data:image/png;base64,"));
}

TEST_F(DeleteClipsTest, ACopyOfTheSameTextMeanwhileIsLeftOutOfTheUndo) {
  const std::string a = clip("again", false);
  delete_one(a);
  const std::string copy = clip("again", false);
  EXPECT_EQ(undo(), undone(0, 0));
  EXPECT_TRUE(stored(copy));
  EXPECT_NE(copy, a);
  EXPECT_FALSE(stored(a));
}

TEST_F(DeleteClipsTest, AQueuedClipLeavesTheQueueAndStaysOutAfterTheUndo) {
  const std::string a = clip("queued", false);
  const std::string b = clip("other", false);
  state_->paste_queue->queue_append(*Id::parse(a));
  state_->paste_queue->queue_append(*Id::parse(b));
  state_->paste_queue->queue_append(*Id::parse(a));
  delete_one(a);
  EXPECT_EQ(state_->paste_queue->queue_len(), 1u);
  undo();
  EXPECT_FALSE(state_->paste_queue->queue_contains(*Id::parse(a)));
}

TEST_F(DeleteClipsTest, ClearingThreeFiveSecondsAfterTwoDeletionsUndoesAllFive) {
  std::vector<std::string> history;
  for (int i = 0; i < 5; ++i) history.push_back(clip("history " + std::to_string(i), false));
  const std::string saved = clip("saved", true);
  const std::string pinned = clip("pinned", false);
  EXPECT_EQ(exec("UPDATE clips SET pinned = 1, saved = 0 WHERE id = ?", pinned), 1);
  delete_many(ordered_json::array({history[0], history[1]}));
  take_events();
  later(5'000);
  EXPECT_EQ(value("clear_history_undoable", ordered_json::object()), outcome(3, 0, 5, clock_->now + 10'000));
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});
  EXPECT_TRUE(stored(saved));
  EXPECT_TRUE(stored(pinned));
  EXPECT_EQ(value("clear_history_undoable", ordered_json::object()), outcome(0, 0, 0, 0)) << "nothing left";
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(undo(), undone(5, 0));
  for (const std::string& id : history) EXPECT_TRUE(stored(id));
}

TEST_F(DeleteClipsTest, OneSweeperRunsHoweverManyDeletionsAndDropsTheExpiredBatch) {
  hold_sweeper();
  const std::string files = received_clip(kHexA);
  delete_one(files);
  for (int i = 0; i < 4; ++i) delete_one(clip("more " + std::to_string(i), false));
  wait_for_sweepers(1);
  EXPECT_TRUE(capture_->deletion_expiry_running.load());
  release_sweeper(true);  // 13 s later the batch is over: dropped, and the sweeper ends
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (capture_->deletion_expiry_running.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(capture_->deletion_expiry_running.load());
  EXPECT_TRUE(capture_->pending_deletions->empty());
  EXPECT_FALSE(fs::exists(env_.data_dir() / "received" / kHexA));
  EXPECT_EQ(undo(), undone(0, 0));
}

TEST_F(DeleteClipsTest, TheExitTakesTheUndoListWithItsReceivedFiles) {
  const std::string files = received_clip(kHexA);
  delete_one(files);
  drop_pending_deletions_at_exit(*state_, *capture_);
  EXPECT_FALSE(fs::exists(env_.data_dir() / "received" / kHexA));
  EXPECT_TRUE(capture_->pending_deletions->empty());
}

// A files clip's paths come from other programs and peers: only a received folder's own
// sub-folder goes, never a path that climbs out of it or a link.
TEST_F(DeleteClipsTest, AnExpiredFilesClipRemovesNothingOutsideTheReceivedFolder) {
  const fs::path outside = env_.data_dir() / "outside" / "keep.txt";
  fs::create_directories(outside.parent_path());
  std::ofstream(outside) << "x";
  const fs::path climbing = env_.data_dir() / "received" / kHexA / ".." / ".." / "outside" / "keep.txt";
  fs::create_directories(env_.data_dir() / "received" / kHexA);
  const std::string id = captured(ordered_json::array({climbing.string()}).dump(), ClipKind::Files);
  delete_one(id);
  later(12'000);
  EXPECT_EQ(undo(), undone(0, 0));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(env_.data_dir() / "received" / kHexA)) << "not the folder the path names";
}

}  // namespace
}  // namespace qm::app

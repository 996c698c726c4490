#include "app/capture/auto_clear.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <fstream>
#include <latch>
#include <thread>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/capture/run_end_thread.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "base/atomic_file.h"
#include "core/capture/capture_host.h"
#include "core/capture/pending_deletions.h"
#include "core/capture/privacy_filter.h"
#include "core/crypto/blob_files.h"
#include "core/crypto/content_cipher.h"
#include "core/queue/paste_queue.h"
#include "core/settings/settings_store.h"
#include "core/store/library/collections.h"
#include "core/store/payload_removals.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/session_watch/session_watch.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kReceivedA = "00112233445566778899aabbccddeeff";
constexpr const char* kReceivedB = "ffeeddccbbaa99887766554433221100";

// A clock the test moves.
class SetClock final : public Clock {
 public:
  TimeMs now_ms() const override { return now.load(); }
  std::atomic<TimeMs> now{1'700'000'000'000};
};

void put_file(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// The capture subsystem's state over a real store, payload files and settings in a temporary data
// folder, with the pages' events recorded by a headless shell.
class AutoClearTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data_ / "blobs");
    auto cipher = std::make_shared<ContentCipher>(MasterKey::random());
    auto store = open_store(data_ / "quillmere.db", cipher, clock_);
    ASSERT_TRUE(store) << store.error().text();
    ASSERT_TRUE((*store)->migrate_and_index());
    state_.store = *store;
    state_.clock = clock_;
    state_.settings = std::make_shared<JsonSettingsStore>(data_ / "settings.json", AppSettings{});
    state_.blob_files = std::make_shared<BlobFiles>(data_ / "blobs", cipher);
    state_.deleted_clip_files = std::make_shared<PendingPayloadRemovals>(state_.blob_files, state_.store);
    state_.paste_queue = std::make_shared<PasteQueue>();
    capture_.host = std::make_shared<CaptureHost>(CaptureHost::Parts{std::make_shared<PrivacyFilter>(), state_.store,
                                                                     state_.blob_files, state_.settings, nullptr,
                                                                     clock_});
    capture_.data_dir = data_;
    capture_.pending_deletions = std::make_shared<PendingDeletions>();
    capture_.run_end = std::make_shared<RunEndNotes>(data_, "1.0.0");
    capture_.shell = &shell_;
    shell_.open_window("popup");
  }

  Clip text_clip(std::string text) {
    CapturedClip clip;
    clip.content = Bytes(text.begin(), text.end());
    clip.size_bytes = text.size();
    clock_->now += 1000;
    auto stored = state_.store->insert_captured(std::move(clip));
    EXPECT_TRUE(stored);
    return stored->clip;
  }
  Clip files_clip(const std::vector<fs::path>& paths) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& path : paths) list.push_back(path.string());
    const std::string text = list.dump();
    CapturedClip clip;
    clip.kind = ClipKind::Files;
    clip.content = Bytes(text.begin(), text.end());
    clock_->now += 1000;
    auto stored = state_.store->insert_captured(std::move(clip));
    EXPECT_TRUE(stored);
    return stored->clip;
  }
  Clip picture_clip(std::string marker) {
    const Id id = Id::random_v4();
    auto blob = state_.blob_files->write_blob(id, as_bytes(std::string_view(marker)));
    EXPECT_TRUE(blob);
    CapturedClip clip;
    clip.kind = ClipKind::Image;
    const std::string info = R"({"width":1,"height":1,"marker":")" + marker + "\"}";
    clip.content = Bytes(info.begin(), info.end());
    clip.blob_path = *blob;
    clock_->now += 1000;
    auto stored = state_.store->insert_captured(std::move(clip));
    EXPECT_TRUE(stored);
    return stored->clip;
  }
  std::size_t clips_changed() const {
    std::size_t count = 0;
    for (const auto& event : shell_.delivered()) count += event.event == "clips:changed";
    return count;
  }
  void set_moments(std::optional<ClearMoments> moments) {
    ASSERT_TRUE(state_.settings->update_settings([&](AppSettings& s) { s.clear_moments = moments; }));
  }
  std::uint64_t count() { return state_.store->count_clips().value_or(999); }

  testing::TempEnv env_;
  fs::path data_ = env_.data_dir();
  std::shared_ptr<SetClock> clock_ = std::make_shared<SetClock>();
  HeadlessShell shell_;
  AppState state_;
  CaptureRecord capture_;
  testing::LogCapture log_;
};

TEST_F(AutoClearTest, EachMomentClearsOnlyWhenItsFlagsAreSet) {
  using enum ClearReason;
  constexpr ClearMoments kOnlyShutdown{true, false, false, false, false};
  constexpr ClearMoments kAll{true, true, true, true, true};
  const struct {
    const char* what;
    std::optional<ClearMoments> moments;
    ClearReason reason;
    bool clears;
  } rows[] = {
      {"defaults, quit", ClearMoments{}, Quit, true},
      {"defaults, lock", ClearMoments{}, Lock, false},
      {"defaults, sign-out", ClearMoments{}, SignOut, false},
      {"defaults, sleep", ClearMoments{}, Sleep, false},
      {"defaults, system end", ClearMoments{}, SystemEnd, true},
      {"only shutdown, system end", kOnlyShutdown, SystemEnd, false},
      {"all, lock", kAll, Lock, true},
      {"all, sleep", kAll, Sleep, true},
      {"null, quit", std::nullopt, Quit, false},
      {"null, system end", std::nullopt, SystemEnd, false},
  };
  for (const auto& row : rows) {
    text_clip(std::string("clip for ") + row.what);
    set_moments(row.moments);
    session_end_hook(state_, capture_, row.reason);
    EXPECT_EQ(count() == 0, row.clears) << row.what;
    if (!row.clears) {
      ASSERT_TRUE(state_.store->clear_history(false));
    }
  }
}

// The clear takes the unsaved clips with everything that hangs on them, and keeps the saved and
// pinned ones with theirs.
TEST_F(AutoClearTest, QuitEmptiesTheUnsavedHistoryAndWhatHangsOnIt) {
  const fs::path received = data_ / "received";
  const fs::path outside = env_.local_app_data() / "Documents" / "report.txt";
  put_file(received / kReceivedA / "photo.jpg");
  put_file(received / kReceivedB / "undone.txt");
  put_file(outside);
  const Clip plain = text_clip("plain");
  const Clip files = files_clip({received / kReceivedA / "photo.jpg", outside});
  const Clip picture = picture_clip("picture");
  const Clip saved = text_clip("saved");
  const Clip pinned = picture_clip("pinned");
  ASSERT_TRUE(save_or_forget_many(*state_.store, std::span(&saved.id, 1), true));
  ASSERT_TRUE(state_.store->set_pinned(pinned.id, true));
  // A deletion that could still be undone: its payload file is held for the undo.
  const Clip undone = picture_clip("deleted earlier");
  auto removed = state_.store->remove_clip(undone.id);
  ASSERT_TRUE(removed && *removed);
  state_.deleted_clip_files->hold(undone.id, undone.blob_path);
  capture_.pending_deletions->push_pending_deletion(**removed, clock_->now_ms());
  const Clip undone_files = files_clip({received / kReceivedB / "undone.txt"});
  auto removed_files = state_.store->remove_clip(undone_files.id);
  ASSERT_TRUE(removed_files && *removed_files);
  capture_.pending_deletions->push_pending_deletion(**removed_files, clock_->now_ms());
  state_.paste_queue->queue_append(plain.id);
  state_.paste_queue->queue_append(saved.id);
  const Id form[] = {plain.id, saved.id};
  state_.paste_queue->queue_start_batch(form);
  state_.thumbnails->insert(picture.id, Bytes{1});
  state_.thumbnails->insert(pinned.id, Bytes{2});

  session_end_hook(state_, capture_, ClearReason::Quit);

  EXPECT_EQ(count(), 2u);
  EXPECT_TRUE(state_.store->get_clip(saved.id).value());
  EXPECT_TRUE(state_.store->get_clip(pinned.id).value());
  EXPECT_EQ(clips_changed(), 1u);
  EXPECT_TRUE(log_.has(spdlog::level::info, "history emptied: Quit"));
  EXPECT_EQ(state_.paste_queue->queue_len(), 0u);
  EXPECT_FALSE(state_.paste_queue->queue_batch());
  EXPECT_FALSE(state_.thumbnails->find(picture.id));
  EXPECT_TRUE(state_.thumbnails->find(pinned.id));
  EXPECT_TRUE(capture_.pending_deletions->take_all_pending_deletions().empty()) << "the undo is over";
  EXPECT_FALSE(fs::exists(data_ / *picture.blob_path));
  EXPECT_FALSE(fs::exists(data_ / *undone.blob_path));
  EXPECT_TRUE(fs::exists(data_ / *pinned.blob_path));
  EXPECT_FALSE(fs::exists(received / kReceivedA));
  EXPECT_FALSE(fs::exists(received / kReceivedB));
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(AutoClearTest, AnEmptyHistoryStillSendsTheEventAndLogs) {
  clear_history_at_session_end(state_, capture_, "Quillmere was quit");
  EXPECT_EQ(clips_changed(), 1u);
  EXPECT_TRUE(log_.has(spdlog::level::info, "history emptied: Quillmere was quit"));
}

TEST_F(AutoClearTest, ABlobThatCannotBeDeletedIsLoggedAndTheOthersStillGo) {
  const Clip stuck = picture_clip("stuck");
  const Clip other = picture_clip("other");
  // A folder with content where the payload file was: it cannot be removed as a file.
  fs::remove(data_ / *stuck.blob_path);
  put_file(data_ / *stuck.blob_path / "inside");
  clear_history_at_session_end(state_, capture_, "SystemEnd");
  EXPECT_EQ(count(), 0u);
  EXPECT_FALSE(fs::exists(data_ / *other.blob_path));
  bool warned = false;
  for (const auto& line : log_.lines())
    warned |= line.target == "quillmere_lib::tray" && line.level == spdlog::level::warn &&
              line.message.starts_with("deleting blob " + *stuck.blob_path + " failed: ");
  EXPECT_TRUE(warned);
  EXPECT_TRUE(log_.has(spdlog::level::info, "history emptied: SystemEnd"));
}

TEST_F(AutoClearTest, SessionEventsNoteTheEndAndClearAtTheChosenMoments) {
  using platform::SessionEvent;
  const struct {
    SessionEvent event;
    std::optional<RunEnd> note;
    bool clears;  // under the default moments
  } rows[] = {
      {SessionEvent::kLock, std::nullopt, false},        {SessionEvent::kSleep, std::nullopt, false},
      {SessionEvent::kResume, std::nullopt, false},      {SessionEvent::kSignOut, RunEnd::SignOut, false},
      {SessionEvent::kSystemEnd, RunEnd::SystemEnd, true},
  };
  for (const auto& row : rows) {
    fs::remove(data_ / "run-end.json");
    text_clip("before event " + std::to_string(static_cast<int>(row.event)));
    on_session_event(state_, capture_, row.event);
    auto note = read_file(data_ / "run-end.json");
    if (row.note) {
      ASSERT_TRUE(note) << static_cast<int>(row.event);
      EXPECT_EQ(read_run_end_note(std::string(note->begin(), note->end()))->end, *row.note);
    } else {
      EXPECT_FALSE(note) << static_cast<int>(row.event);
    }
    EXPECT_EQ(count() == 0, row.clears) << static_cast<int>(row.event);
    ASSERT_TRUE(state_.store->clear_history(false));
  }
}

TEST_F(AutoClearTest, ARetentionPassThatRemovesNothingIsSilent) {
  text_clip("young");
  apply_retention_at_start(state_, capture_);
  EXPECT_EQ(clips_changed(), 0u);
  EXPECT_FALSE(log_.contains("retention removed"));

  ASSERT_TRUE(state_.settings->update_settings([](AppSettings& s) { s.max_clips = 1; }));
  text_clip("newer");
  apply_retention_at_start(state_, capture_);
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(clips_changed(), 1u);
  EXPECT_TRUE(log_.has(spdlog::level::info, "retention removed 1 clip(s)"));
}

// The start-up thread's pauses, released one at a time by the test.
class Ticks {
 public:
  bool pause(std::stop_token stop, std::chrono::seconds how_long) {
    std::unique_lock lock(mutex_);
    asked_ = how_long;
    ++waiting_;
    changed_.notify_all();
    const bool ticked = changed_.wait(lock, stop, [&] { return released_ > 0; });
    --waiting_;
    if (!ticked) return false;
    --released_;
    return true;
  }
  // Lets one pause end, then waits until the thread is back in the next one.
  void tick() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ > 0; });
    ++released_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ == 0 && waiting_ > 0; });
  }
  std::chrono::seconds asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  int waiting_ = 0;
  int released_ = 0;
  std::chrono::seconds asked_{0};
};

std::string note_text(const fs::path& data) {
  auto bytes = read_file(data / "run-end.json");
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST_F(AutoClearTest, AFirstStartEmptiesTheHistoryThenMarksTheRunAsRunning) {
  text_clip("from before");
  judge_previous_run(state_, capture_, {});
  EXPECT_EQ(count(), 0u);
  EXPECT_TRUE(log_.has(spdlog::level::info,
                       "previous run: None; empty at start: true (the previous run ended without a note)"));
  auto note = read_run_end_note(note_text(data_));
  ASSERT_TRUE(note);
  EXPECT_EQ(note->end, RunEnd::Running);
  EXPECT_EQ(note->version, "1.0.0");
  EXPECT_TRUE(capture_.run_end->previous_run_checked());
  EXPECT_TRUE(log_.has(spdlog::level::info, "history emptied: the previous run ended without a note"));
}

TEST_F(AutoClearTest, AFirstStartOverANewDataFolderTellsOfNoHistoryEmptied) {
  judge_previous_run(state_, capture_, {});
  EXPECT_FALSE(log_.contains("history emptied"));
  EXPECT_EQ(clips_changed(), 0u);
}

TEST_F(AutoClearTest, TheNoteOfTheRunBeforeDecidesTheStart) {
  const struct {
    const char* what;
    const char* note;
    std::optional<ClearMoments> moments;
    const char* line;
    bool clears;
  } rows[] = {
      {"an update", R"({"end":"running","at":"2026-03-01T18:04:11Z","version":"0.9.0"})", ClearMoments{},
       "previous run: Some(PreviousRun { end: Running, at: 2026-03-01T18:04:11Z, version: Some(\"0.9.0\") }); "
       "empty at start: false (Quillmere was updated from 0.9.0)",
       false},
      {"quit while quit is not set", R"({"end":"quit","at":"2026-03-01T18:04:11Z","version":"1.0.0"})",
       ClearMoments{true, true, false, false, false},
       "previous run: Some(PreviousRun { end: Quit, at: 2026-03-01T18:04:11Z, version: Some(\"1.0.0\") }); "
       "empty at start: false (Quillmere was quit)",
       false},
      {"a damaged note", "{\"end\":\"qu", ClearMoments{},
       "previous run: None; empty at start: true (the previous run ended without a note)", true},
      {"clear moments null", R"({"end":"systemEnd","at":"2026-03-01T18:04:11Z"})", std::nullopt,
       "previous run: Some(PreviousRun { end: SystemEnd, at: 2026-03-01T18:04:11Z, version: None }); "
       "empty at start: false (neither shutting down nor restarting is checked)",
       false},
  };
  for (const auto& row : rows) {
    testing::LogCapture log;
    text_clip(std::string("clip for ") + row.what);
    ASSERT_TRUE(write_file_atomic(data_ / "run-end.json", std::string_view(row.note)));
    set_moments(row.moments);
    judge_previous_run(state_, capture_, {});
    EXPECT_TRUE(log.has(spdlog::level::info, row.line)) << row.what;
    EXPECT_EQ(count() == 0, row.clears) << row.what;
    EXPECT_EQ(read_run_end_note(note_text(data_))->end, RunEnd::Running) << row.what;
    ASSERT_TRUE(state_.store->clear_history(false));
  }
}

// The system's own log tells a shutdown from a restart when only one of them is chosen.
TEST_F(AutoClearTest, ASystemEndWithOneMomentChosenAsksTheSystemLog) {
  set_moments(ClearMoments{true, false, false, false, false});
  ASSERT_TRUE(write_file_atomic(data_ / "run-end.json",
                                std::string_view(R"({"end":"systemEnd","at":"2026-03-01T18:04:11Z"})")));
  text_clip("kept over a restart");
  RunEndThreadParts parts;
  parts.last_system_end = []() -> std::expected<SystemEndEntry, std::string> {
    return SystemEndEntry{{1772388251 - 600, 0}, SystemEndEntry::Kind::Restart};
  };
  judge_previous_run(state_, capture_, parts);
  EXPECT_EQ(count(), 1u);
  EXPECT_TRUE(log_.contains("empty at start: false (Windows restarted)"));
}

// The note cannot be written (its ".tmp" name is taken by a folder, as in a folder the program may
// not write to): the start warns and goes on, and still counts the previous run as checked.
TEST_F(AutoClearTest, ANoteThatCannotBeWrittenStillChecksThePreviousRun) {
  fs::create_directories(data_ / "run-end.json.tmp" / "taken");
  judge_previous_run(state_, capture_, {});
  bool warned = false;
  for (const auto& line : log_.lines())
    warned |= line.level == spdlog::level::warn && line.target == "quillmere_lib::auto_clear" &&
              line.message.starts_with("noting how Quillmere ends (Running) failed: ");
  EXPECT_TRUE(warned);
  EXPECT_TRUE(capture_.run_end->previous_run_checked());
}

TEST_F(AutoClearTest, RetentionRunsEveryFiveMinutesOnlyWhileATimeLimitIsSet) {
  set_moments(std::nullopt);
  Ticks ticks;
  std::atomic<int> announced = 0;
  RunEndThreadParts parts;
  parts.pause = [&](std::stop_token stop, std::chrono::seconds how_long) { return ticks.pause(stop, how_long); };
  parts.refresh_offer_limits = [&] { ++announced; };
  // Owners that never own: the thread sees the fixture's records as long as the test holds them.
  auto owner = std::make_shared<int>(0);
  std::shared_ptr<AppState> held_state(owner, &state_);
  std::shared_ptr<CaptureRecord> held_capture(owner, &capture_);
  {
    RunEndThread thread(held_state, held_capture, parts);
    ASSERT_TRUE(capture_.run_end->wait_previous_run_checked(std::chrono::seconds(30)));
    text_clip("an hour old");
    clock_->now += 60 * 60 * 1000;
    ticks.tick();
    EXPECT_EQ(ticks.asked(), std::chrono::seconds(300));
    EXPECT_EQ(count(), 1u) << "no time limit: the pass does not run";
    EXPECT_EQ(announced.load(), 1);
    ASSERT_TRUE(state_.settings->update_settings([](AppSettings& s) { s.delete_after_minutes = 30; }));
    ticks.tick();
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(announced.load(), 2);
    EXPECT_TRUE(log_.has(spdlog::level::info, "retention removed 1 clip(s)"));
  }
}

// Three threads note the end at once, as the start, the session watch and the exit path may:
// every note read meanwhile is whole, no write fails, and the last one stays.
TEST_F(AutoClearTest, ThreeWritersOfTheNoteAtOnceLeaveAWholeNote) {
  constexpr int kWrites = 200;
  std::latch go(4);
  std::atomic<bool> done = false;
  std::atomic<int> unreadable = 0;
  std::thread reader([&] {
    go.arrive_and_wait();
    while (!done.load()) {
      const std::string text = note_text(data_);
      if (!text.empty() && !read_run_end_note(text)) ++unreadable;
    }
  });
  std::vector<std::thread> writers;
  for (RunEnd end : {RunEnd::Running, RunEnd::SignOut, RunEnd::SystemEnd}) {
    writers.emplace_back([&, end] {
      go.arrive_and_wait();
      for (int i = 0; i < kWrites; ++i) capture_.run_end->write_run_end_note(end);
    });
  }
  for (auto& writer : writers) writer.join();
  done = true;
  reader.join();
  EXPECT_EQ(unreadable.load(), 0);
  for (const auto& line : log_.lines()) EXPECT_NE(line.level, spdlog::level::warn) << line.message;
  ASSERT_TRUE(read_run_end_note(note_text(data_)));
  EXPECT_FALSE(fs::exists(data_ / "run-end.json.tmp"));
}

}  // namespace
}  // namespace qm::app

#include "app/capture/run_end_thread.h"

#include <condition_variable>
#include <mutex>

#include "app/capture/auto_clear.h"
#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/state/app_state.h"
#include "base/atomic_file.h"
#include "base/log.h"
#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"

namespace qm::app {

namespace {

std::optional<PreviousRun> read_note(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  return read_run_end_note(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

bool pause_on_machine_clock(std::stop_token stop, std::chrono::seconds how_long) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  return !wake.wait_for(lock, stop, how_long, [] { return false; }) && !stop.stop_requested();
}

bool time_limit_in_force(const AppState& state) {
  const bool policy = state.platform && state.platform->policy && state.platform->policy->policy_max_retention_days();
  return policy || (state.settings && state.settings->current_settings().delete_after_minutes);
}

}  // namespace

void judge_previous_run(AppState& state, CaptureRecord& capture, const RunEndThreadParts& parts) {
  RunEndNotes& notes = *capture.run_end;
  const std::optional<PreviousRun> note = read_note(notes.path());
  const std::optional<ClearMoments> moments =
      state.settings ? state.settings->current_settings().clear_moments : AppSettings{}.clear_moments;
  const StartDecision decision = decide_at_start(note, notes.version(), moments, parts.last_system_end);
  log::get("quillmere_lib::auto_clear")
      .info("previous run: {}; empty at start: {} ({})", previous_run_debug(note), decision.clear, decision.reason);
  // A new data folder has no note and nothing to empty: "history emptied" would tell of a history
  // there never was.
  const bool nothing_to_empty = !note && state.store && state.store->count_clips().value_or(1) == 0;
  if (decision.clear && !nothing_to_empty) clear_history_at_session_end(state, capture, decision.reason);
  notes.write_run_end_note(RunEnd::Running);
  if (parts.after_judgement) parts.after_judgement();
  notes.set_previous_run_checked();
  apply_retention_at_start(state, capture);
}

void run_end_on_start(std::stop_token stop, const std::weak_ptr<AppState>& state,
                      const std::weak_ptr<CaptureRecord>& capture, const RunEndThreadParts& parts) {
  {
    auto held = state.lock();
    auto held_capture = capture.lock();
    if (!held || !held_capture) return;
    judge_previous_run(*held, *held_capture, parts);
  }
  const auto pause = parts.pause ? parts.pause : pause_on_machine_clock;
  while (pause(stop, kRetentionInterval)) {
    auto held = state.lock();
    auto held_capture = capture.lock();
    if (!held || !held_capture) return;
    if (parts.refresh_offer_limits) parts.refresh_offer_limits();
    if (time_limit_in_force(*held)) apply_retention_at_start(*held, *held_capture);
  }
}

RunEndThread::RunEndThread(std::weak_ptr<AppState> state, std::weak_ptr<CaptureRecord> capture,
                           RunEndThreadParts parts)
    : thread_([state = std::move(state), capture = std::move(capture), parts = std::move(parts)](
                  std::stop_token stop) { run_end_on_start(stop, state, capture, parts); }) {}

RunEndThread::~RunEndThread() {
  // The thread may hold the last reference to the state that owns this handle.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.request_stop();
    thread_.detach();
  }
}

}  // namespace qm::app

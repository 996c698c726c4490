#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include "core/capture/run_end_note.h"

namespace qm::app {

struct AppState;
struct CaptureRecord;

// How often the retention limits are applied again while a time limit is in force.
inline constexpr std::chrono::seconds kRetentionInterval{300};

// What the start-up thread is given besides the state.
struct RunEndThreadParts {
  // The system's log of its last end; unset: the log cannot be read.
  SystemEndLookup last_system_end;
  // Run once the previous run is judged and the new one marked, before the start counts as
  // checked (the demo's samples).
  std::function<void()> after_judgement;
  // Waits one interval; false when the thread is to stop instead. Unset: waits on the machine's
  // clock, woken early by the stop.
  std::function<bool(std::stop_token, std::chrono::seconds)> pause;
  // Run at each pass of the loop: sync's offer limits taken again, as the history window of what
  // the devices are offered moves with the day (unset: nothing).
  std::function<void()> refresh_offer_limits;
};

// The start-up thread: judges the previous run by its note (and the system's log), empties the
// history when the settings ask for that, marks this run as running, applies the retention
// limits, and then again every five minutes while a time limit is in force. It holds the state
// only while it works; dropping the handle stops it.
class RunEndThread {
 public:
  RunEndThread(std::weak_ptr<AppState> state, std::weak_ptr<CaptureRecord> capture, RunEndThreadParts parts);
  ~RunEndThread();
  RunEndThread(const RunEndThread&) = delete;
  RunEndThread& operator=(const RunEndThread&) = delete;

 private:
  std::jthread thread_;
};

// The thread's body (`run_end_on_start`): returns only when stopped or when the state is gone.
void run_end_on_start(std::stop_token stop, const std::weak_ptr<AppState>& state,
                      const std::weak_ptr<CaptureRecord>& capture, const RunEndThreadParts& parts);

// The first pass alone: the judgement, the clear, the running note, the flag, retention.
void judge_previous_run(AppState& state, CaptureRecord& capture, const RunEndThreadParts& parts);

}  // namespace qm::app

#include "app/startup/capture_wiring.h"

#include <variant>

#include "app/capture/auto_clear.h"
#include "app/capture/capture_record.h"
#include "app/capture/queue_copy_wait.h"
#include "app/capture/run_end_thread.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/startup/demo_data.h"
#include "app/startup/startup_clock.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_view.h"
#include "app/sync/wake_ring.h"
#include "base/expected_macros.h"
#include "base/log.h"
#include "base/platform_error.h"
#include "core/capture/run_end_note.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"
#include "os/desktop_clock.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_event_log.h"
#include "os/simulated/simulated_session.h"
#include "platform/session_watch/session_watch.h"
#include "platform/shutdown_log/shutdown_log.h"

namespace qm::app {

namespace {

// Copying to the queue waits on the desktop's clock; a manual one wakes the wait as it moves.
void time_queue_copies(os::DesktopClock& clock, const std::shared_ptr<QueueCopyWait>& wait) {
  if (!wait) return;
  wait->use_clock([&clock] { return clock.steady_now(); });
  if (clock.mode() == os::ClockMode::kManual)
    clock.add_advance_listener([weak = std::weak_ptr(wait)] {
      if (auto held = weak.lock()) held->clock_moved();
    });
}

// The session watch's callback: the run-end note and the clearing at session end are capture's;
// a resume also rings the phones that sleep, once sync's ring is registered.
platform::SessionCallback make_session_callback(std::weak_ptr<AppState> state, std::weak_ptr<CaptureRecord> capture) {
  return [state = std::move(state), capture = std::move(capture)](platform::SessionEvent event) {
    auto held = state.lock();
    auto held_capture = capture.lock();
    if (!held || !held_capture) return;
    on_session_event(*held, *held_capture, event);
    if (event == platform::SessionEvent::kResume && held_capture->shell)
      if (auto ring = held_capture->shell->state().find<WakeRing>()) spawn_wake_ring_after_resume(std::move(ring));
  };
}

void start_session_watch(os::Desktop& desktop, const std::shared_ptr<AppState>& state,
                         const std::shared_ptr<CaptureRecord>& capture) {
  auto watch = platform::start_session_watch(desktop.threads(), desktop.windows(), desktop.session(),
                                             make_session_callback(state, capture));
  if (!watch) {
    log::get("quillmere_lib::auto_clear").warn("the session watch could not start: {}", platform_error_text(watch.error()));
    return;
  }
  auto held = std::make_shared<platform::SessionWatch>(std::move(*watch));
  state->run->add_stop_step([held]() mutable { held.reset(); });
}

// The system's log of its last end, as the start's judgement reads it.
SystemEndLookup last_system_end(os::Desktop& desktop) {
  return [&desktop]() -> std::expected<SystemEndEntry, std::string> {
    QM_ASSIGN_OR_RETURN(const auto event, platform::read_last_shutdown(desktop.event_log()));
    const TimeMs ms = event.time;
    const TimeMs seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    SystemEndEntry entry{{seconds, static_cast<std::uint32_t>((ms - seconds * 1000) * 1'000'000)}};
    if (std::holds_alternative<platform::UnexpectedShutdown>(event.kind)) {
      entry.kind = SystemEndEntry::Kind::Unexpected;
    } else if (std::get<platform::PlannedShutdown>(event.kind).type == platform::ShutdownType::kRestart) {
      entry.kind = SystemEndEntry::Kind::Restart;
    }
    return entry;
  };
}

// The thread that judges the previous run, then applies the retention limits every five minutes;
// the demo's samples are stored once the judgement is done, so a start that empties the history
// keeps them. It stops with the state's stop steps.
void start_run_end_thread(os::Desktop& desktop, const std::shared_ptr<AppState>& state,
                          const std::shared_ptr<CaptureRecord>& capture, std::shared_ptr<StartupClock> demo_clock) {
  auto thread = std::make_shared<RunEndThread>(state, capture,
                                               run_end_thread_parts(desktop, state, capture, std::move(demo_clock)));
  state->run->add_stop_step([thread]() mutable { thread.reset(); });
}

}  // namespace

RunEndThreadParts run_end_thread_parts(os::Desktop& desktop, const std::shared_ptr<AppState>& state,
                                       const std::shared_ptr<CaptureRecord>& capture,
                                       std::shared_ptr<StartupClock> demo_clock) {
  RunEndThreadParts parts;
  parts.last_system_end = last_system_end(desktop);
  if (demo_clock) {
    parts.after_judgement = [store = state->store, blobs = state->blob_files, settings = state->settings,
                             clock = std::move(demo_clock)] { seed_demo_data(*store, *blobs, *settings, *clock); };
  }
  // Sync's record is installed after capture's, and the shell holds the records only once the
  // start is over: it is looked up at each pass.
  parts.refresh_offer_limits = [state = std::weak_ptr(state), capture = std::weak_ptr(capture)] {
    auto held = state.lock();
    auto held_capture = capture.lock();
    if (!held || !held_capture || !held_capture->shell) return;
    const std::shared_ptr<const PolicyReader> policy = held->platform ? held->platform->policy : nullptr;
    if (!policy) return;
    Shell& shell = *held_capture->shell;
    if (auto lan = shell.state().find<SyncLan>())
      refresh_offer_limits(shell, *lan, held->settings ? held->settings->current_settings() : AppSettings{}, *policy);
  };
  return parts;
}

void start_capture_threads(os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records,
                           std::shared_ptr<StartupClock> demo_clock) {
  const std::shared_ptr<CaptureRecord> capture = records.find<CaptureRecord>();
  capture->history_write_pause = [&clock = desktop.clock()](std::chrono::milliseconds pause) {
    clock.sleep_for(pause);
  };
  time_queue_copies(desktop.clock(), capture->queue_copy);
  start_session_watch(desktop, state, capture);
  start_run_end_thread(desktop, state, capture, std::move(demo_clock));
}

}  // namespace qm::app

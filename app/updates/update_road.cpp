#include "app/updates/update_road.h"

#include <algorithm>
#include <variant>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/updates/updates.h"
#include "base/json/write.h"
#include "base/log.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/update_check.h"
#include "core/updates/updater.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

using namespace std::chrono_literals;

// Clears `busy` on every way out of a check or a download.
struct BusyRelease {
  Updates& updates;
  ~BusyRelease() { updates.busy.store(false); }
};

// After a successful check the record and its row say so; the latest time seen only moves on.
void note_successful_check(const UpdateRoad& road) {
  AppState& state = *road.state;
  const TimeMs now = state.clock ? state.clock->now_ms() : system_now_ms();
  UpdateCheckTimes times = road.updates->check_record.get();
  times.last_success = now;
  times.latest_seen = std::max(times.latest_seen, now);
  road.updates->check_record.set(times);
  if (!state.store) return;
  if (auto kept = record_update_check(*state.store, times.last_success, times.latest_seen); !kept)
    updates_log().warn("could not keep the update count: {}", kept.error().text());
}

runtime::Task<void> pause(const UpdateRoad& road, std::chrono::milliseconds delay) {
  Updates& updates = *road.updates;
  if (updates.parts().sleep) {
    co_await updates.parts().sleep(delay);
    co_return;
  }
  // On the blocking pool, so that the exit's stop ends the pause at once.
  auto wait = [&updates, delay] { (void)updates.pause_unless_stopped(delay); };
  (void)co_await runtime::blocking(*road.runtime, wait);
}

constexpr std::string_view kLeavingText = "the program is leaving";

std::string task_failure_text(const std::string& failure) { return "task failed: " + failure; }

MonotonicClock::time_point monotonic_now(const Updates& updates) {
  return updates.parts().monotonic_now ? updates.parts().monotonic_now() : MonotonicClock::now();
}

}  // namespace

void publish_update_status(const UpdateRoad& road, UpdateStatus status) {
  road.updates->store_status(std::move(status));
  emit_update_changed(road);
}

void emit_update_changed(const UpdateRoad& road) {
  const UpdateStatus status = current_update_status(*road.updates);
  const json::Json payload = update_status_json(status);
  // A window that cannot be reached never fails the update road.
  (void)road.app->emit(EventTarget::all(), "update:changed", payload);
  road.updates->tell_status_listener(status);
}

runtime::Task<UpdateStatus> check_for_update(UpdateRoad road, bool manual) {
  Updates& updates = *road.updates;
  const auto activity = updates.begin_activity();
  if (!activity) co_return updates.stored_status().value_or(UpdateStatus::idle());
  if (!updates_allowed(updates)) co_return UpdateStatus::off();
  const UpdateStatus shown = current_update_status(updates);
  if (shown.state == UpdateStatus::State::kDownloading || shown.state == UpdateStatus::State::kReady) co_return shown;
  if (updates.busy.exchange(true)) co_return current_update_status(updates);
  const BusyRelease release{updates};
  const UpdateStatus previous = shown;
  publish_update_status(road, UpdateStatus::checking(updates.startup_check_running.load()));

  std::expected<UpdateCheckAnswer, std::string> answer = std::unexpected(std::string());
  auto run = [&updates, &answer] { answer = updates.updater().check(); };
  if (auto ran = co_await runtime::blocking(*road.runtime, run); !ran) answer = std::unexpected(task_failure_text(ran.error()));
  updates.set_last_check(monotonic_now(updates));

  if (answer) {
    auto note = [&road] { note_successful_check(road); };
    (void)co_await runtime::blocking(*road.runtime, note);
    if (auto* offered = std::get_if<ManifestRelease>(&*answer)) {
      const std::string version = offered->version;
      updates.set_pending(PendingUpdate{std::move(*offered), nullptr, false});
      publish_update_status(road, UpdateStatus::available(version));
      co_return UpdateStatus::available(version);
    }
    // No newer release withdraws what was pending; a manifest without this platform leaves it.
    if (std::holds_alternative<NoNewerRelease>(*answer)) updates.set_pending(std::nullopt);
    publish_update_status(road, UpdateStatus::idle());
    co_return UpdateStatus::idle();
  }
  updates_log().warn("looking for an update failed: {}", answer.error());
  if (previous.state == UpdateStatus::State::kAvailable) {
    publish_update_status(road, previous);
    co_return manual ? UpdateStatus::failed() : previous;
  }
  const UpdateStatus after = manual ? UpdateStatus::failed() : UpdateStatus::idle();
  publish_update_status(road, after);
  co_return after;
}

runtime::Task<std::expected<UpdateStatus, std::string>> download_update(UpdateRoad road) {
  Updates& updates = *road.updates;
  const auto activity = updates.begin_activity();
  if (!activity) co_return std::unexpected(std::string(kLeavingText));
  const std::optional<PendingUpdate> pending = updates.pending();
  if (!pending || pending->package) co_return current_update_status(updates);
  if (updates.busy.exchange(true)) co_return current_update_status(updates);
  const BusyRelease release{updates};
  ManifestRelease chosen = pending->release;
  publish_update_status(road, UpdateStatus::downloading(chosen.version, 0));

  if (pending->recheck_before_download) {
    std::expected<UpdateCheckAnswer, std::string> answer = std::unexpected(std::string());
    auto run = [&updates, &answer] { answer = updates.updater().check(); };
    auto ran = co_await runtime::blocking(*road.runtime, run);
    if (ran && answer) {
      if (auto* offered = std::get_if<ManifestRelease>(&*answer)) {
        chosen = *offered;
        updates.set_pending(PendingUpdate{chosen, nullptr, false});
      } else {
        // The server offers nothing newer any more: the withdrawn release is not installed.
        updates.set_pending(std::nullopt);
        publish_update_status(road, UpdateStatus::idle());
        co_return UpdateStatus::idle();
      }
    }
    // A failed check falls back to the release already offered.
    publish_update_status(road, UpdateStatus::downloading(chosen.version, 0));
  }

  std::uint8_t last_percent = 0;
  auto progress = [&](std::uint64_t received, std::optional<std::uint64_t> expected) {
    const auto percent = download_percent(received, expected);
    if (!percent || *percent == last_percent) return;
    last_percent = *percent;
    publish_update_status(road, UpdateStatus::downloading(chosen.version, *percent));
  };
  std::expected<Bytes, std::string> package = std::unexpected(std::string());
  auto run = [&] { package = updates.updater().download(chosen, progress); };
  if (auto ran = co_await runtime::blocking(*road.runtime, run); !ran) package = std::unexpected(task_failure_text(ran.error()));
  if (!package) {
    updates_log().warn("downloading the update failed: {}", package.error());
    updates.change_pending([](PendingUpdate& update) { update.recheck_before_download = true; });
    publish_update_status(road, UpdateStatus::available(chosen.version));
    co_return std::unexpected(package.error());
  }
  auto kept = std::make_shared<const Bytes>(std::move(*package));
  updates.change_pending([&](PendingUpdate& update) { update.package = kept; });
  publish_update_status(road, UpdateStatus::ready(chosen.version));
  co_return current_update_status(updates);
}

std::expected<void, std::string> restart_to_update(const UpdateRoad& road) {
  Updates& updates = *road.updates;
  std::optional<PendingUpdate> taken = updates.take_pending();
  if (!taken || !taken->package) {
    if (taken) updates.set_pending(std::move(taken));
    return std::unexpected("no update downloaded");
  }
  // The installer starts while the program still runs whole; only once it has started does the
  // program clean up and end, so a failed start leaves a working program behind.
  if (auto started = updates.updater().install(*taken->package, taken->release.version); !started) {
    updates_log().warn("installing the update failed: {}", started.error());
    taken->recheck_before_download = false;
    updates.set_pending(std::move(taken));
    return std::unexpected(started.error());
  }
  updates_log().info("the installer of version {} started; the program ends", taken->release.version);
  if (updates.parts().end_program) updates.parts().end_program();
  return {};
}

runtime::Task<void> install_at_start(UpdateRoad road, std::string version) {
  updates_log().info("installing version {} at the start", version);
  const auto downloaded = co_await download_update(road);
  if (!downloaded || downloaded->state != UpdateStatus::State::kReady) co_return;
  if (auto restarted = restart_to_update(road); !restarted)
    updates_log().warn("the update to {} was not installed: {}", version, restarted.error());
}

namespace {

runtime::Task<void> update_task_loop(UpdateRoad road, bool minimized) {
  Updates& updates = *road.updates;
  const UpdatesParts& parts = updates.parts();
  while (parts.startup_clear_done && !parts.startup_clear_done()) {
    if (updates.stopping.load()) co_return;
    co_await pause(road, 50ms);
  }
  if (minimized) co_await pause(road, 10s);
  if (updates.stopping.load()) co_return;
  if (updates_allowed(updates)) {
    updates.startup_check_running.store(true);
    const UpdateStatus found = co_await check_for_update(road, false);
    updates.startup_check_running.store(false);
    if (found.state == UpdateStatus::State::kAvailable) co_await install_at_start(road, found.version);
  }
  constexpr auto kDay = std::chrono::seconds(86'400);
  while (!updates.stopping.load()) {
    const auto last = updates.last_check();
    const auto now = monotonic_now(updates);
    const bool due = !last || (now >= *last && std::chrono::duration_cast<std::chrono::seconds>(now - *last) >= kDay);
    if (due && updates_allowed(updates)) (void)co_await check_for_update(road, false);
    co_await pause(road, std::chrono::hours(1));
  }
}

}  // namespace

runtime::Task<void> run_update_check_task(UpdateRoad road, bool minimized) {
  const auto activity = road.updates->begin_activity();
  if (!activity) co_return;
  co_await update_task_loop(road, minimized);
  // The task lets go of the state before the stop hears that it ended: the state's last holder
  // may be the one to destroy it, and that must happen while the desktop still stands.
  road.state.reset();
}

}  // namespace qm::app

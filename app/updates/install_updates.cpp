#include "app/updates/install_updates.h"

#include <system_error>

#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/updates/update_road.h"
#include "base/log.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/update_check.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

bool representable(std::optional<std::int64_t> ms) { return ms && *ms >= kNeverChecked && *ms <= kLatestDateTime; }

// The times the start publishes, storing the row where it is missing or the clock moved on.
UpdateCheckTimes restore_update_check_times(AppState& state, TimeMs now) {
  auto row = read_update_check(*state.store);
  if (!row) {
    updates_log().warn("could not read the update count: {}", row.error().text());
    return {kNeverChecked, now};
  }
  if (!*row) {
    if (auto kept = record_update_check(*state.store, now, now); !kept)
      updates_log().warn("could not keep the update count: {}", kept.error().text());
    return {now, now};
  }
  const UpdateCheckRow& stored = **row;
  if (!representable(stored.last_success_ms) || !representable(stored.latest_seen_ms)) return {kNeverChecked, now};
  UpdateCheckTimes times{*stored.last_success_ms, *stored.latest_seen_ms};
  if (now > times.latest_seen) {
    times.latest_seen = now;
    if (auto kept = record_update_check(*state.store, times.last_success, times.latest_seen); !kept)
      updates_log().warn("could not keep the update count: {}", kept.error().text());
  }
  return times;
}

}  // namespace

std::shared_ptr<Updates> install_updates(AppState& state, StateStore& records, const std::filesystem::path& data_dir,
                                         UpdatesParts parts) {
  std::error_code ignored;
  std::filesystem::remove(data_dir / "update-check.json", ignored);
  auto updates = std::make_shared<Updates>(std::move(parts));
  const TimeMs now = state.clock ? state.clock->now_ms() : system_now_ms();
  updates->check_record.set(state.store ? restore_update_check_times(state, now) : UpdateCheckTimes{kNeverChecked, now});
  records.manage<Updates>(updates);
  // The exit's stop ends the task and whatever check or download runs, and waits for them: none
  // may read the policy or the store once the program has torn them down.
  state.run->add_stop_step([weak = std::weak_ptr(updates)] {
    if (auto held = weak.lock()) held->stop();
  });
  return updates;
}

void start_update_task(Shell& app, runtime::Runtime& runtime, std::shared_ptr<AppState> state,
                       std::shared_ptr<Updates> updates, bool minimized) {
  UpdateRoad road{&app, &runtime, std::move(state), std::move(updates)};
  if (!runtime::spawn(runtime, run_update_check_task(std::move(road), minimized)))
    updates_log().warn("the update task could not start: the runtime is shutting down");
}

}  // namespace qm::app

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/bytes.h"
#include "base/clock.h"
#include "core/updates/update_manifest.h"
#include "core/updates/update_status.h"
#include "runtime/task_fwd.h"

namespace qm {
class Updater;
}
namespace qm::log {
class Logger;
}

namespace qm::app {

// The update offered by the last check, until a check finds no newer release; with its package
// once downloaded and tested, and whether the next download asks the server again first (after
// a failed download, so a replaced release is picked up).
struct PendingUpdate {
  ManifestRelease release;
  std::shared_ptr<const Bytes> package;
  bool recheck_before_download = false;
};

// The earliest time the program can represent: the last successful check of a program that has
// never checked.
inline constexpr TimeMs kNeverChecked = -8'334'632'851'200'000;  // -262144-01-01T00:00:00Z
inline constexpr TimeMs kLatestDateTime = 8'210'298'412'799'999;  // +262143-12-31T23:59:59.999Z

// When the last update check succeeded and the latest time a start has seen, as the store's
// `update_check` row keeps them: written by the start, read by the update task, and written
// again after each successful check.
struct UpdateCheckTimes {
  TimeMs last_success = kNeverChecked;
  TimeMs latest_seen = kNeverChecked;
  bool operator==(const UpdateCheckTimes&) const = default;
};

class UpdateCheckRecord {
 public:
  UpdateCheckTimes get() const {
    std::lock_guard lock(mutex_);
    return times_;
  }
  void set(UpdateCheckTimes times) {
    std::lock_guard lock(mutex_);
    times_ = times;
  }

 private:
  mutable std::mutex mutex_;
  UpdateCheckTimes times_;
};

// The package kind the program was installed from; a system package is updated by the system's
// package manager, never by the program.
enum class InstallKind : std::uint8_t { kInstaller, kSystemPackage };

using MonotonicClock = std::chrono::steady_clock;

// What the update machinery stands on, handed over by start-up (tests give their own).
struct UpdatesParts {
  std::shared_ptr<const Updater> updater;
  InstallKind install_kind = InstallKind::kInstaller;
  // Whether the administrator manages updates (the group policy), read at every use.
  std::function<bool()> policy_updates_managed;
  // Whether the start-up clearing has finished; the update task waits for it.
  std::function<bool()> startup_clear_done;
  // Ends the program the way a quit does: the event loop leaves and the exit clean-up runs.
  std::function<void()> end_program;
  // The update task's clock and pause; the program's are the monotonic clock and the runtime's
  // timer, tests step them.
  std::function<MonotonicClock::time_point()> monotonic_now;
  std::function<runtime::Task<void>(std::chrono::milliseconds)> sleep;
  // Ends the transfers under way and refuses later ones (the exit's stop).
  std::function<void()> cancel_transfers;
};

// The update machinery's shared record: the last published status, the pending update, when the
// last check ended, and `busy` (a check or a download runs). Each field has its own lock, held
// only to read or replace it.
class Updates {
 public:
  static constexpr std::string_view kStateName = "the update state";

  explicit Updates(UpdatesParts parts);

  const UpdatesParts& parts() const { return parts_; }
  const Updater& updater() const { return *parts_.updater; }

  std::optional<UpdateStatus> stored_status() const;
  void store_status(UpdateStatus status);

  std::optional<PendingUpdate> pending() const;
  void set_pending(std::optional<PendingUpdate> update);
  std::optional<PendingUpdate> take_pending();
  // Runs `change` on the pending update under its lock, when there is one.
  void change_pending(const std::function<void(PendingUpdate&)>& change);

  std::optional<MonotonicClock::time_point> last_check() const;
  void set_last_check(MonotonicClock::time_point at);

  // Told of each status sent to the windows, after the windows (the tray keeps its menu's update
  // entry by it); set once the tray exists, called from the thread that sent it.
  void set_status_listener(std::function<void(const UpdateStatus&)> listener);
  void tell_status_listener(const UpdateStatus& status) const;

  // One operation of the road under way: the task, a check or a download. While any is held the
  // exit's stop waits, so none outlives what it reads (the policy, the store, the desktop).
  class Activity {
   public:
    Activity(Activity&& other) noexcept : updates_(std::exchange(other.updates_, nullptr)) {}
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;
    Activity& operator=(Activity&&) = delete;
    ~Activity();

   private:
    friend class Updates;
    explicit Activity(Updates* updates) : updates_(updates) {}
    Updates* updates_;
  };
  // None once the stop has begun: the operation then answers without reading anything.
  std::optional<Activity> begin_activity();
  // The exit's stop: refuses new operations, wakes the task's pause, ends the transfers under way
  // and waits until every operation has ended. Never from inside an operation.
  void stop();
  // The task's pause: waits `delay`, or less when the stop comes; false once stopping.
  bool pause_unless_stopped(std::chrono::milliseconds delay);

  std::atomic<bool> busy{false};
  // Set by the update task only around its check at start.
  std::atomic<bool> startup_check_running{false};
  // Set by the exit's stop (tests set it to end the task at its next wake).
  std::atomic<bool> stopping{false};

  UpdateCheckRecord check_record;

 private:
  UpdatesParts parts_;
  mutable std::mutex status_mutex_;
  std::optional<UpdateStatus> status_;
  mutable std::mutex pending_mutex_;
  std::optional<PendingUpdate> pending_;
  mutable std::mutex last_check_mutex_;
  std::optional<MonotonicClock::time_point> last_check_;
  mutable std::mutex listener_mutex_;
  std::function<void(const UpdateStatus&)> listener_;
  std::mutex activity_mutex_;
  std::condition_variable activity_changed_;
  std::size_t active_ = 0;
};

// The log of the update machinery, "quillmere_lib::updates".
log::Logger& updates_log();

// False when the administrator manages updates or the program came from a system package.
bool updates_allowed(const Updates& updates);

// "off" while updates are not allowed; else the stored status, "idle" when none is stored.
UpdateStatus current_update_status(const Updates& updates);

}  // namespace qm::app

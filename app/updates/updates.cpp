#include "app/updates/updates.h"

#include "base/log.h"
#include "core/updates/updater.h"

namespace qm::app {

Updates::Updates(UpdatesParts parts) : parts_(std::move(parts)) {}

std::optional<UpdateStatus> Updates::stored_status() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

void Updates::store_status(UpdateStatus status) {
  std::lock_guard lock(status_mutex_);
  status_ = std::move(status);
}

void Updates::set_status_listener(std::function<void(const UpdateStatus&)> listener) {
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(listener);
}

void Updates::tell_status_listener(const UpdateStatus& status) const {
  std::function<void(const UpdateStatus&)> listener;
  {
    std::lock_guard lock(listener_mutex_);
    listener = listener_;
  }
  if (listener) listener(status);
}

std::optional<PendingUpdate> Updates::pending() const {
  std::lock_guard lock(pending_mutex_);
  return pending_;
}

void Updates::set_pending(std::optional<PendingUpdate> update) {
  std::lock_guard lock(pending_mutex_);
  pending_ = std::move(update);
}

std::optional<PendingUpdate> Updates::take_pending() {
  std::lock_guard lock(pending_mutex_);
  return std::exchange(pending_, std::nullopt);
}

void Updates::change_pending(const std::function<void(PendingUpdate&)>& change) {
  std::lock_guard lock(pending_mutex_);
  if (pending_) change(*pending_);
}

std::optional<MonotonicClock::time_point> Updates::last_check() const {
  std::lock_guard lock(last_check_mutex_);
  return last_check_;
}

void Updates::set_last_check(MonotonicClock::time_point at) {
  std::lock_guard lock(last_check_mutex_);
  last_check_ = at;
}

Updates::Activity::~Activity() {
  if (!updates_) return;
  std::lock_guard lock(updates_->activity_mutex_);
  // Notified under the lock: the stop may destroy the record as soon as the count reaches 0.
  if (--updates_->active_ == 0) updates_->activity_changed_.notify_all();
}

std::optional<Updates::Activity> Updates::begin_activity() {
  std::lock_guard lock(activity_mutex_);
  if (stopping.load()) return std::nullopt;
  ++active_;
  return Activity(this);
}

void Updates::stop() {
  {
    std::lock_guard lock(activity_mutex_);
    stopping.store(true);
    activity_changed_.notify_all();
  }
  if (parts_.cancel_transfers) parts_.cancel_transfers();
  std::unique_lock lock(activity_mutex_);
  activity_changed_.wait(lock, [this] { return active_ == 0; });
}

bool Updates::pause_unless_stopped(std::chrono::milliseconds delay) {
  std::unique_lock lock(activity_mutex_);
  return !activity_changed_.wait_for(lock, delay, [this] { return stopping.load(); });
}

log::Logger& updates_log() { return log::get("quillmere_lib::updates"); }

bool updates_allowed(const Updates& updates) {
  const UpdatesParts& parts = updates.parts();
  if (parts.install_kind == InstallKind::kSystemPackage) return false;
  return !(parts.policy_updates_managed && parts.policy_updates_managed());
}

UpdateStatus current_update_status(const Updates& updates) {
  if (!updates_allowed(updates)) return UpdateStatus::off();
  return updates.stored_status().value_or(UpdateStatus::idle());
}

}  // namespace qm::app

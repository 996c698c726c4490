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

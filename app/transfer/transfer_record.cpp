#include "app/transfer/transfer_record.h"

#include "app/shell/state_store.h"

namespace qm::app {

void PendingImport::pick(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  held_ = Held{std::move(path), nullptr};
}

void PendingImport::forget() {
  std::optional<Held> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(held_);
}

std::optional<PendingImport::Held> PendingImport::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

bool PendingImport::open(const std::filesystem::path& path, std::shared_ptr<const Bundle> bundle) {
  std::lock_guard lock(mutex_);
  // Compared component by component, as the path was given.
  if (!held_ || held_->path.compare(path) != 0) return false;
  held_->bundle = std::move(bundle);
  return true;
}

void PendingImport::imported(const std::shared_ptr<const Bundle>& bundle) {
  std::lock_guard lock(mutex_);
  if (held_ && held_->bundle == bundle) held_.reset();
}

}  // namespace qm::app

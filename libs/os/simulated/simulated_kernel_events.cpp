#include "os/simulated/simulated_kernel_events.h"

#include <chrono>
#include <vector>

#include "os/system_errors.h"

namespace qm::os {

std::shared_ptr<SimulatedKernelEvents::Event> SimulatedKernelEvents::find(Handle event) const {
  auto it = events_.find(event);
  return it == events_.end() ? nullptr : it->second;
}

std::expected<Handle, std::uint32_t> SimulatedKernelEvents::create_event(bool manual_reset, bool initially_signalled) {
  std::lock_guard lock(mutex_);
  if (creation_failure_) return std::unexpected(*creation_failure_);
  const Handle handle = next_;
  next_ += 4;
  events_.emplace(handle, std::make_shared<Event>(Event{manual_reset, initially_signalled}));
  return handle;
}

std::expected<void, std::uint32_t> SimulatedKernelEvents::set_event(Handle event) {
  std::lock_guard lock(mutex_);
  if (set_failure_) return std::unexpected(*set_failure_);
  auto found = find(event);
  if (!found) return std::unexpected(kErrorInvalidHandle);
  found->signalled = true;
  ++sets_;
  changed_.notify_all();
  return {};
}

std::expected<void, std::uint32_t> SimulatedKernelEvents::reset_event(Handle event) {
  std::lock_guard lock(mutex_);
  if (reset_failure_) return std::unexpected(*reset_failure_);
  auto found = find(event);
  if (!found) return std::unexpected(kErrorInvalidHandle);
  found->signalled = false;
  return {};
}

std::uint32_t SimulatedKernelEvents::wait_for_multiple_objects(std::span<const Handle> objects, bool wait_all,
                                                               std::uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  if (objects.empty() || objects.size() > kMaximumWaitObjects) return kWaitFailed;
  std::vector<std::shared_ptr<Event>> waited;
  for (Handle handle : objects) {
    auto found = find(handle);
    if (!found) return kWaitFailed;
    waited.push_back(std::move(found));
  }
  // The index of the first object that satisfies the wait; auto-reset events are consumed.
  auto satisfied = [&]() -> std::optional<std::uint32_t> {
    if (wait_all) {
      for (const auto& e : waited)
        if (!e->signalled) return std::nullopt;
      for (const auto& e : waited)
        if (!e->manual_reset) e->signalled = false;
      return 0;
    }
    for (std::uint32_t i = 0; i < waited.size(); ++i) {
      if (!waited[i]->signalled) continue;
      if (!waited[i]->manual_reset) waited[i]->signalled = false;
      return i;
    }
    return std::nullopt;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (auto index = satisfied()) return kWaitObject0 + *index;
    if (timeout_ms == kInfinite) {
      changed_.wait(lock);
    } else if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      if (auto index = satisfied()) return kWaitObject0 + *index;
      return kWaitTimeout;
    }
  }
}

std::expected<void, std::uint32_t> SimulatedKernelEvents::close_handle(Handle object) {
  std::lock_guard lock(mutex_);
  if (events_.erase(object) == 0) return std::unexpected(kErrorInvalidHandle);
  return {};
}

void SimulatedKernelEvents::set_creation_failure(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  creation_failure_ = error;
}

void SimulatedKernelEvents::set_reset_failure(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  reset_failure_ = error;
}

void SimulatedKernelEvents::set_set_failure(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  set_failure_ = error;
}

std::size_t SimulatedKernelEvents::open_handles() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

std::optional<bool> SimulatedKernelEvents::signalled(Handle event) const {
  std::lock_guard lock(mutex_);
  auto found = find(event);
  if (!found) return std::nullopt;
  return found->signalled;
}

std::uint64_t SimulatedKernelEvents::events_set() const {
  std::lock_guard lock(mutex_);
  return sets_;
}

bool SimulatedKernelEvents::wait_for_events_set(std::uint64_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return sets_ >= count; });
}

}  // namespace qm::os

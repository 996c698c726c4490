#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "base/platform_error.h"

namespace qm::os {
class KernelEvents;
class Registry;
class Threads;
}  // namespace qm::os

namespace qm::platform {

inline constexpr const char* kRegistryWatchThreadName = "quillmere-registry-watcher";

// Called on the watcher thread once per signalled change; several writes in a row may be
// reported by one call.
using RegistryChangeCallback = std::function<void()>;

// A running watch on one key of the current user: its thread "quillmere-registry-watcher" and
// the stop event the thread waits on beside the registry's notification. Dropping the handle
// stops the watch, so the thread never outlives it.
class RegistryWatch {
 public:
  RegistryWatch(os::KernelEvents& events, std::uint64_t stop_event, std::thread thread);
  RegistryWatch(RegistryWatch&& other) noexcept;
  RegistryWatch& operator=(RegistryWatch&&) = delete;
  ~RegistryWatch();

  // Signals the stop event, waits for the thread and closes the event; again, it does nothing.
  void stop();

 private:
  os::KernelEvents* events_;
  std::uint64_t stop_event_ = 0;
  std::optional<std::thread> thread_;
};

// Starts watching the values of `key_path` (not those of its sub keys) and returns once the
// first notification is armed, or with the error that kept it from being armed.
std::expected<RegistryWatch, PlatformError> start_registry_watch(os::Threads& threads, os::Registry& registry,
                                                                 os::KernelEvents& events, std::string key_path,
                                                                 RegistryChangeCallback on_change);
void stop_registry_watch(RegistryWatch watch);

}  // namespace qm::platform

#include "platform/registry/registry_watch.h"

#include <array>
#include <exception>
#include <memory>

#include "base/log.h"
#include "os/kernel_events.h"
#include "os/registry.h"
#include "os/system_errors.h"
#include "os/threads.h"
#include "platform/message_thread/one_shot.h"
#include "platform/message_thread/panic_text.h"

namespace qm::platform {

namespace {

constexpr std::string_view kLogTarget = "quillmere_platform_windows::registry_watch";

using Ready = std::expected<std::uint64_t, PlatformError>;

struct Watched {
  os::Registry& registry;
  os::KernelEvents& events;
  std::string key_path;
  RegistryChangeCallback on_change;
};

// Waits for the next change, calling back for each, until stopped or a step fails. The stop
// event comes first in the wait, so a stop wins over a change that arrives with it.
bool arm(Watched& w, os::Hkey key, os::Handle change) {
  const std::uint32_t armed = w.registry.reg_notify_change_key_value(key, false, os::kRegNotifyChangeLastSet, change, true);
  if (armed == 0) return true;
  log::get(kLogTarget).warn("the notification for {} could not be armed: Win32 error {:#x}", w.key_path, armed);
  return false;
}

// The first notification is armed before the starter hears back, so a change made right after
// the start is seen.
void watch_changes(Watched& w, os::Hkey key, os::Handle change, os::Handle stop) {
  auto& log = log::get(kLogTarget);
  const std::array<os::Handle, 2> waited = {stop, change};
  for (;;) {
    const std::uint32_t woke = w.events.wait_for_multiple_objects(waited, false, os::kInfinite);
    if (woke == os::kWaitObject0) return;
    if (woke != os::kWaitObject0 + 1) {
      log.warn("the watch on {} ended: the wait returned {:#x}", w.key_path, woke);
      return;
    }
    if (auto reset = w.events.reset_event(change); !reset) {
      log.warn("the notification for {} could not be reset: {}", w.key_path, os::system_error_text(reset.error()));
      return;
    }
    try {
      w.on_change();
    } catch (...) {
      log.error("a change callback panicked on the watch of {} and ended it: {}", w.key_path,
                panic_text(std::current_exception()));
      return;
    }
    if (!arm(w, key, change)) return;
  }
}

void registry_watch_loop(Watched w, OneShot<Ready>::Sender ready) {
  auto key = w.registry.reg_open_key_ex(os::kHkeyCurrentUser, w.key_path, 0, os::kKeyNotify);
  if (!key) {
    ready.send(std::unexpected(PlatformError::win32("RegOpenKeyExW", static_cast<std::int32_t>(key.error()))));
    return;
  }
  auto change = w.events.create_event(true, false);
  auto stop = change ? w.events.create_event(true, false) : change;
  if (!change || !stop) {
    const std::uint32_t error = change ? stop.error() : change.error();
    if (change) (void)w.events.close_handle(*change);
    w.registry.reg_close_key(*key);
    ready.send(std::unexpected(PlatformError::win32("CreateEventW", hresult_from_last_error(static_cast<std::int32_t>(error)))));
    return;
  }
  const bool armed = arm(w, *key, *change);
  ready.send(*stop);
  if (armed) watch_changes(w, *key, *change, *stop);
  w.registry.reg_close_key(*key);
  (void)w.events.close_handle(*change);
}

}  // namespace

RegistryWatch::RegistryWatch(os::KernelEvents& events, std::uint64_t stop_event, std::thread thread)
    : events_(&events), stop_event_(stop_event), thread_(std::move(thread)) {}

RegistryWatch::RegistryWatch(RegistryWatch&& other) noexcept
    : events_(other.events_), stop_event_(other.stop_event_), thread_(std::exchange(other.thread_, std::nullopt)) {}

RegistryWatch::~RegistryWatch() { stop(); }

void RegistryWatch::stop() {
  if (!thread_) return;
  if (auto set = events_->set_event(stop_event_); !set)
    log::get(kLogTarget).warn("registry watcher could not be stopped: {}", os::system_error_text(set.error()));
  if (thread_->joinable()) thread_->join();
  thread_.reset();
  (void)events_->close_handle(stop_event_);
}

std::expected<RegistryWatch, PlatformError> start_registry_watch(os::Threads& threads, os::Registry& registry,
                                                                 os::KernelEvents& events, std::string key_path,
                                                                 RegistryChangeCallback on_change) {
  OneShot<Ready> ready;
  auto thread = threads.create_thread(
      kRegistryWatchThreadName,
      [watched = Watched{registry, events, std::move(key_path), std::move(on_change)}, sender = ready.sender()]() mutable {
        registry_watch_loop(std::move(watched), std::move(sender));
      });
  if (!thread) return std::unexpected(PlatformError::other("registry watcher could not be spawned: " + thread.error()));
  auto armed = ready.receive();
  if (armed && *armed) return RegistryWatch(events, **armed, std::move(*thread));
  thread->join();
  if (!armed) return std::unexpected(PlatformError::other("registry watcher ended before arming its notification"));
  return std::unexpected(std::move(armed->error()));
}

void stop_registry_watch(RegistryWatch watch) { watch.stop(); }

}  // namespace qm::platform

#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "os/kernel_events.h"

namespace qm::os {

// Event objects of the simulated desktop, with the failures a test may ask for.
class SimulatedKernelEvents final : public KernelEvents {
 public:
  std::expected<Handle, std::uint32_t> create_event(bool manual_reset, bool initially_signalled) override;
  std::expected<void, std::uint32_t> set_event(Handle event) override;
  std::expected<void, std::uint32_t> reset_event(Handle event) override;
  std::uint32_t wait_for_multiple_objects(std::span<const Handle> objects, bool wait_all,
                                          std::uint32_t timeout_ms) override;
  std::expected<void, std::uint32_t> close_handle(Handle object) override;

  // Makes the following calls of one kind fail with `error` until cleared with std::nullopt.
  void set_creation_failure(std::optional<std::uint32_t> error);
  void set_reset_failure(std::optional<std::uint32_t> error);
  void set_set_failure(std::optional<std::uint32_t> error);

  // Handles created and not yet closed: a service that ended must leave none behind.
  std::size_t open_handles() const;
  // Whether the event is signalled; none for a handle that is no event.
  std::optional<bool> signalled(Handle event) const;
  // How many times an event was set so far, and a wait until that count is reached (false when
  // `timeout` passed first): a test sees that a service set an event of its own, whose handle it
  // does not know, before it goes on.
  std::uint64_t events_set() const;
  bool wait_for_events_set(std::uint64_t count, std::chrono::milliseconds timeout);

  struct Event {
    bool manual_reset = false;
    bool signalled = false;
  };

 private:
  std::shared_ptr<Event> find(Handle event) const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Handle, std::shared_ptr<Event>> events_;
  Handle next_ = 0x1004;
  std::uint64_t sets_ = 0;
  std::optional<std::uint32_t> creation_failure_, reset_failure_, set_failure_;
};

}  // namespace qm::os

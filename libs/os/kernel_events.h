#pragma once

#include <cstdint>
#include <expected>
#include <span>

namespace qm::os {

// A handle to a kernel object; 0 is none. Handles are never given out twice.
using Handle = std::uint64_t;

// WaitForMultipleObjects.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF;
inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitTimeout = 258;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;
inline constexpr std::size_t kMaximumWaitObjects = 64;

// Event objects and waiting on them: the kernel's synchronisation a thread uses to sleep until
// something it registered for (a registry change, a stop request) happens. Failures answer the
// Win32 error code the system would leave as the thread's last error.
class KernelEvents {
 public:
  virtual ~KernelEvents() = default;
  // CreateEventW without a name: a manual-reset event stays signalled until reset; an
  // auto-reset one lets one wait through and resets itself.
  virtual std::expected<Handle, std::uint32_t> create_event(bool manual_reset, bool initially_signalled) = 0;
  virtual std::expected<void, std::uint32_t> set_event(Handle event) = 0;
  virtual std::expected<void, std::uint32_t> reset_event(Handle event) = 0;
  // WAIT_OBJECT_0 + the index of the (first) signalled object, WAIT_TIMEOUT, or WAIT_FAILED for
  // an empty or oversized list or a handle that is no event. A time-out other than INFINITE is
  // measured on the machine's steady clock.
  virtual std::uint32_t wait_for_multiple_objects(std::span<const Handle> objects, bool wait_all,
                                                  std::uint32_t timeout_ms) = 0;
  // Objects a thread still waits on stay alive until the wait ends.
  virtual std::expected<void, std::uint32_t> close_handle(Handle object) = 0;
};

}  // namespace qm::os

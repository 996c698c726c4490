#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "os/kernel_events.h"

namespace qm::os {

// CoInitializeEx's apartment kinds.
inline constexpr std::uint32_t kCoinitMultithreaded = 0x0;
inline constexpr std::uint32_t kCoinitApartmentThreaded = 0x2;
// What a call that needs COM answers on a thread that has none (CO_E_NOTINITIALIZED).
inline constexpr std::int32_t kCoENotInitialized = static_cast<std::int32_t>(0x800401F0u);

// The component runtime's per-thread apartments. CoInitializeEx answers S_OK for a thread's
// first initialisation, S_FALSE for a repeated one of the same kind, RPC_E_CHANGED_MODE for one
// of the other kind; each success is balanced by one CoUninitialize.
class Com {
 public:
  virtual ~Com() = default;
  virtual std::int32_t co_initialize_ex(std::uint32_t coinit) = 0;
  virtual void co_uninitialize() = 0;
  // CoWaitForMultipleHandles: the index of the signalled handle, or RPC_S_CALLPENDING when the
  // time ran out (another failure as its HRESULT). With COWAIT_DISPATCH_CALLS and
  // COWAIT_DISPATCH_WINDOW_MESSAGES the apartment's calls and messages are served meanwhile.
  virtual std::expected<std::uint32_t, std::int32_t> co_wait_for_multiple_handles(std::uint32_t flags,
                                                                                  std::uint32_t timeout_ms,
                                                                                  std::span<const Handle> handles) = 0;
};

inline constexpr std::uint32_t kCowaitDispatchCalls = 0x8;
inline constexpr std::uint32_t kCowaitDispatchWindowMessages = 0x10;

}  // namespace qm::os

#pragma once

#include <cstdint>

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
};

}  // namespace qm::os

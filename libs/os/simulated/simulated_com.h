#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "os/com.h"

namespace qm::os {

enum class Apartment { kSingleThreaded, kMultiThreaded };

// What the stand-in recorded of one thread's apartment; it stays after the thread left it, so
// a test can check that a thread entered and left as it should.
struct ApartmentRecord {
  Apartment apartment = Apartment::kMultiThreaded;
  std::uint32_t initialisations = 0;    // successful CoInitializeEx calls
  std::uint32_t uninitialisations = 0;  // CoUninitialize calls that balanced one
  std::uint32_t unbalanced = 0;         // CoUninitialize calls with nothing to balance: a bug
};

class DesktopClock;
class KernelEvents;

class SimulatedCom final : public Com {
 public:
  // The waits use the desktop's events and clock; without them a wait fails (E_FAIL).
  explicit SimulatedCom(KernelEvents* events = nullptr, DesktopClock* clock = nullptr)
      : events_(events), clock_(clock) {}

  std::int32_t co_initialize_ex(std::uint32_t coinit) override;
  void co_uninitialize() override;
  // On a manual clock a wait that finds nothing signalled moves the clock on by its whole time,
  // as though only the waiter were running, and then answers what is signalled (a timer or an
  // operation due meanwhile) or RPC_S_CALLPENDING; on a real-time clock it waits that long.
  std::expected<std::uint32_t, std::int32_t> co_wait_for_multiple_handles(std::uint32_t flags,
                                                                          std::uint32_t timeout_ms,
                                                                          std::span<const Handle> handles) override;

  std::optional<ApartmentRecord> apartment_of(std::uint32_t thread_id) const;
  // Makes every CoInitializeEx answer `hresult` until cleared.
  void set_initialize_failure(std::optional<std::int32_t> hresult);

 private:
  KernelEvents* events_;
  DesktopClock* clock_;
  mutable std::mutex mutex_;
  std::map<std::uint32_t, ApartmentRecord> threads_;
  std::optional<std::int32_t> failure_;
};

}  // namespace qm::os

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

class SimulatedCom final : public Com {
 public:
  std::int32_t co_initialize_ex(std::uint32_t coinit) override;
  void co_uninitialize() override;

  std::optional<ApartmentRecord> apartment_of(std::uint32_t thread_id) const;
  // Makes every CoInitializeEx answer `hresult` until cleared.
  void set_initialize_failure(std::optional<std::int32_t> hresult);

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, ApartmentRecord> threads_;
  std::optional<std::int32_t> failure_;
};

}  // namespace qm::os

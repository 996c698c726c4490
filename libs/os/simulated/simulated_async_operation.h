#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "os/async_operation.h"

namespace qm::os {

// An operation of the simulated runtime. Its outcome is decided by `settle`, run once: at the
// first status query when the operation ends at once (a quick system check), otherwise when
// the program starts waiting for it, which is when the simulated user answers a dialog.
class SimulatedAsyncOperation final : public AsyncOperation {
 public:
  using Outcome = std::expected<std::uint32_t, std::int32_t>;
  SimulatedAsyncOperation(std::function<Outcome()> settle, bool ends_at_once);

  std::expected<std::uint32_t, std::int32_t> status() override;
  std::expected<void, std::int32_t> set_completed(std::function<void()> handler) override;
  std::expected<std::uint32_t, std::int32_t> get_results() override;

 private:
  void settle_locked();

  std::mutex mutex_;
  std::function<Outcome()> settle_;
  const bool ends_at_once_;
  std::optional<Outcome> outcome_;
  bool handler_set_ = false;
};

}  // namespace qm::os

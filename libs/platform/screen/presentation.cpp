#include "platform/screen/presentation.h"

#include "os/monitors.h"

namespace qm::platform {

namespace {

constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr int kTopologyAttempts = 3;

}  // namespace

bool user_presenting(const os::Monitors& monitors) {
  if (auto state = monitors.query_user_notification_state();
      state && *state >= os::kQunsNotPresent && *state <= os::kQunsPresentationMode)
    return true;
  for (int attempt = 0; attempt < kTopologyAttempts; ++attempt) {
    auto topology = monitors.query_display_topology();
    if (topology) return *topology == os::kTopologyClone;
    if (topology.error() != kErrorInsufficientBuffer) return false;
  }
  return false;
}

}  // namespace qm::platform

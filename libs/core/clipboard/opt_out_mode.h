#pragma once

#include <cstdint>

namespace qm {

// Which of the system's opt-out formats a clipboard write adds: none; "CanIncludeInClipboard-
// History" and "CanUploadToCloudClipboard"; or only the cloud one. Any other value counts as
// the cloud one.
enum class OptOutMode : std::uint8_t {
  None = 0,
  HistoryAndCloud = 1,
  CloudOnly = 2,
};

}  // namespace qm

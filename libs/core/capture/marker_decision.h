#pragma once

#include <optional>
#include <string>

#include "core/capture/skip_reason.h"

namespace qm {

struct ClipboardSnapshot;

// A marker by which the copying program declared its content secret or not for history.
struct MarkerFound {
  SkipReason reason = SkipReason::ViewerIgnore;  // ViewerIgnore to HistoryOptOut
  std::string format;                            // the marker's format name
  bool operator==(const MarkerFound&) const = default;
};

// The marker formats by priority, then the history opt-out flag (except for screen clippings).
std::optional<MarkerFound> marker_decision(const ClipboardSnapshot& snapshot);

}  // namespace qm

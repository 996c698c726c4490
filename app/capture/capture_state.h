#pragma once

#include <memory>
#include <string_view>

namespace qm {
class CaptureHost;
}

namespace qm::app {

// Capture's record: the capture host that the clipboard listener feeds and that every clip the
// program makes passes through, with the follow-ups the install step hung on it.
struct CaptureState {
  static constexpr std::string_view kStateName = "the capture state";

  std::shared_ptr<CaptureHost> host;
};

}  // namespace qm::app

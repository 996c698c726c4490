#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/id.h"

namespace qm {
class CaptureHost;
}

namespace qm::app {

struct AppState;
struct PopupState;

// The paste's record: what putting a clip into the target or onto the clipboard reads and
// tells. Found by type like every record; its install step builds it.
struct PasteRecord {
  static constexpr std::string_view kStateName = "the paste state";

  std::shared_ptr<AppState> state;
  std::shared_ptr<PopupState> popup;  // none: no popup to hide or tell
  std::shared_ptr<CaptureHost> host;  // the capture status the clipboard's writes update
  // The folder an Explorer window or the desktop shows while its view has the focus; unset: none.
  std::function<std::optional<std::string>(std::uint64_t window)> explorer_folder_of_window;
  // Drops a clip's reminders, the notice window's and the popup's, and tells the pages; unset
  // until the notice window's reminders exist.
  std::function<void(const Id& clip)> forget_clip_reminders;
};

}  // namespace qm::app

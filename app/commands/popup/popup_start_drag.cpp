#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/shell/shell.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_log.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "platform/window/window_style.h"

namespace qm::app {

CommandResult popup_start_drag(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  if (popup->placing_active.load()) {
    QM_TRY(start_window_drag(popup, core::PlacingPart::Popup));
    return nullptr;
  }
  // Outside the mode the system moves the window with the pointer.
  const auto window = popup_hwnd(*popup);
  if (!window || !popup->styles) return std::unexpected(std::string("popup window is missing"));
  QM_TRY(call.app().post([popup, w = *window] {
    if (auto moved = popup->styles->begin_window_move(w); !moved)
      popup_log().debug("the popup could not be dragged: {}", platform_error_text(moved.error()));
  }));
  return nullptr;
}

}  // namespace qm::app

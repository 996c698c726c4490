#include <nlohmann/json.hpp>

#include "app/commands/popup/placing_arguments.h"
#include "app/commands/popup/popup_commands.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_record.h"

namespace qm::app {

CommandResult popup_start_resize(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::uint8_t direction, call.required("direction", read_resize_direction));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  if (!popup->placing_active.load())
    return std::unexpected(std::string("the popup is only resized while it is being placed"));
  placing_take_keyboard_back(*popup);
  // A press that only closed the queue window's list resizes nothing.
  if (popup->list_closing_press.exchange(false)) return nullptr;
  start_placing_thread(popup, core::PlacingPart::Popup, direction);
  return nullptr;
}

}  // namespace qm::app

#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"

namespace qm::app {

CommandResult popup_cancel_placing(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  if (!popup->placing_active.load()) return std::unexpected(std::string("the windows are not being placed"));
  if (end_queue_placing(*popup)) end_placing(*popup, false);
  hide_popup(*popup, false);
  return nullptr;
}

}  // namespace qm::app

#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_record.h"

namespace qm::app {

CommandResult popup_close(Call& call) {
  QM_ASSIGN_OR_RETURN(const bool restore_focus, call.required<bool>("restoreFocus"));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  hide_popup(*popup, restore_focus);
  return nullptr;
}

}  // namespace qm::app

#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"

namespace qm::app {

CommandResult popup_edit_begin(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  return popup_editor_take_keyboard(*popup);
}

}  // namespace qm::app

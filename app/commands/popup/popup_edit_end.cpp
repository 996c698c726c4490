#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"

namespace qm::app {

CommandResult popup_edit_end(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  popup_editor_release_keyboard(*popup);
  return nullptr;
}

}  // namespace qm::app

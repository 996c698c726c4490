#include <nlohmann/json.hpp>

#include "app/commands/popup/placing_steps.h"
#include "app/commands/popup/popup_commands.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_record.h"

namespace qm::app {

CommandResult popup_placing_size(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  const auto size = popup_size_dip(*popup);
  if (!size) return std::unexpected(std::string("popup window is missing"));
  return popup_size_json(*size);
}

}  // namespace qm::app

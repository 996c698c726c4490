#include "app/commands/window/window_commands.h"

#include <nlohmann/json.hpp>

#include "app/windows/main/main_window.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_record.h"

namespace qm::app {

CommandResult window_close(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::string label, call.required<std::string>("label"));
  if (label == kMainWindowLabel) {
    (void)hide_main_window(call.app());
    return nullptr;
  }
  if (auto popup = call.app().state().find<PopupRecord>()) hide_popup(*popup, true);
  return nullptr;
}

}  // namespace qm::app

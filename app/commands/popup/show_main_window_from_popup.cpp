#include "app/commands/popup/show_main_window_from_popup.h"

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_record.h"

namespace qm::app {

CommandResult show_main_window_from_popup(Call& call, MainWindowRequest request) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  popup->handing_over_foreground.store(true);
  hide_popup(*popup, false);
  (void)call.app().post([show = popup->seams.show_main_window, request = std::move(request)] {
    if (show) show(request);
  });
  popup->handing_over_foreground.store(false);
  return nullptr;
}

}  // namespace qm::app

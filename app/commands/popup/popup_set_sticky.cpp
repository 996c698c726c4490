#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/shell/shell.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"

namespace qm::app {

CommandResult popup_set_sticky(Call& call) {
  QM_ASSIGN_OR_RETURN(const bool sticky, call.required<bool>("sticky"));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  popup->popup_sticky.store(sticky);
  const auto window = popup_hwnd(*popup);
  if (window) (void)call.app().emit(EventTarget::to("popup"), "popup:sticky", sticky);
  if (sticky || !popup_visible(*popup) || popup_is_foreground(*popup)) return nullptr;
  // No longer sticky while another window has the keys: take them back, or hide.
  sticky_popup_take_back(*popup, foreground_window(*popup), window);
  if (!popup_is_foreground(*popup)) hide_popup(*popup, false);
  return nullptr;
}

}  // namespace qm::app

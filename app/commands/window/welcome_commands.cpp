// The welcome page's two commands: whether it shows, and its end.
#include "app/commands/window/window_commands.h"

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "app/windows/main/main_window.h"
#include "app/windows/notice/show_toast.h"
#include "app/windows/notice/toast.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/show_popup.h"

namespace qm::app {

namespace {

// The toast for an import of Windows' clipboard history the welcome page did not finish.
std::optional<std::string> take_over_toast(const std::optional<std::string>& failed) {
  if (!failed) return std::nullopt;
  if (*failed == "disabled") return "transfer.toast.windowsOff";
  if (*failed == "denied") return "transfer.toast.windowsDenied";
  return "transfer.toast.windowsFailed";
}

}  // namespace

CommandResult welcome_pending(Call& call) {
  QM_ASSIGN_OR_RETURN(auto state, call.state<AppState>());
  return state->run->welcome_pending();
}

CommandResult welcome_finish(Call& call) {
  QM_ASSIGN_OR_RETURN(const auto failed, call.optional<std::string>("takeOverFailed"));
  const std::optional<std::string> toast = take_over_toast(failed);
  Shell& app = call.app();
  if (!hide_main_window(app)) return nullptr;
  (void)app.post([&app, toast] {
    if (auto popup = app.state().find<PopupRecord>())
      show_popup(*popup, std::nullopt, PopupRequest{.kind = PopupRequestKind::BySettingsAtMain});
    if (toast) show_toast(app, Toast{*toast});
  });
  return nullptr;
}

}  // namespace qm::app

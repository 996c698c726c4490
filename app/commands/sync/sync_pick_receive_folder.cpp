#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/sync/sync_command_state.h"
#include "app/dispatch/handlers.h"
#include "app/shell/shell.h"
#include "app/sync/receive_folders.h"
#include "app/sync/sync_service.h"
#include "base/utf8.h"
#include "core/settings/app_settings.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask sync_pick_receive_folder(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const FolderKind kind, call.required("kind", parse_folder_kind));
  QM_CO_ASSIGN_OR_RETURN(const SyncCommandState state, sync_command_state(call));
  const std::string title = folder_picker_title(kind, state.settings().language);
  // The main window owns the picker; without one it shows unowned.
  const std::optional<std::uint64_t> owner = call.app().window_handle("settings");
  Shell& shell = call.app();
  // The picker stays open as long as the user needs; the program's other work goes on.
  auto pick = [&] { return pick_folder_dialog(shell, title, owner); };
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::filesystem::path> chosen,
                         co_await runtime::blocking(call.runtime(), pick), task_failure);
  if (chosen) QM_CO_TRY(store_receive_folder(call, state, kind, utf8_lossy(chosen->string())));
  co_return changed_view(call, state);
}

}  // namespace qm::app

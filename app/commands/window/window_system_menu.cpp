#include "app/commands/window/window_commands.h"

#include <nlohmann/json.hpp>

#include "app/windows/main/main_window_record.h"
#include "platform/window/window_frame.h"

namespace qm::app {

CommandResult window_system_menu(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::string label, call.required<std::string>("label"));
  const auto window = call.app().window_handle(label);
  if (!window) return nullptr;
  if (auto record = call.app().state().find<MainWindowRecord>(); record && record->frame)
    (void)record->frame->show_system_menu(*window);
  return nullptr;
}

}  // namespace qm::app

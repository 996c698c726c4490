#include "app/commands/window/window_commands.h"

#include <nlohmann/json.hpp>

#include "app/windows/main/main_window.h"

namespace qm::app {

CommandResult main_view_ready(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::uint64_t showing, call.required<std::uint64_t>("showing"));
  reveal_main_window(call.app(), showing, kPageHadPainted);
  return nullptr;
}

}  // namespace qm::app

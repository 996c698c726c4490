#include "app/commands/window/window_commands.h"

#include <nlohmann/json.hpp>

#include "app/windows/main/main_window_record.h"
#include "platform/window/window_frame.h"
#include "base/expected_macros.h"

namespace qm::app {

CommandResult window_toggle_maximize(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::string label, call.required<std::string>("label"));
  const auto window = call.app().window_handle(label);
  if (!window) return nullptr;
  QM_ASSIGN_OR_RETURN(auto record, call.state<MainWindowRecord>());
  if (!record->frame) return nullptr;
  platform::WindowFrame& frame = *record->frame;
  QM_ASSIGN_OR_RETURN(auto zoomed, frame.maximized(*window), platform_error_text);
  auto done = zoomed ? frame.restore(*window) : frame.maximize(*window);
  if (!done) return std::unexpected(platform_error_text(done.error()));
  return nullptr;
}

}  // namespace qm::app

#include "app/commands/assignments/assignments_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/assignments/popup_section.h"
#include "app/windows/popup/popup_record.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask popup_assigned(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  auto run = [&] { return build_popup_section(*popup); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::optional<PopupSection> section, std::move(done));
  co_return section ? serialize_popup_section(*section) : nlohmann::ordered_json();
}

}  // namespace qm::app

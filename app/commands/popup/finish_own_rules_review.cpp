#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/state/app_state.h"
#include "base/log.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask finish_own_rules_review(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  auto done = co_await runtime::blocking(call.runtime(), [&]() -> std::expected<std::uint64_t, std::string> {
    QM_ASSIGN_OR_RETURN(const std::uint64_t reset, state->store->reset_without_own_rules(),
                        [](const StoreError& e) { return e.text(); });
    return reset;
  });
  QM_CO_ASSIGN_OR_RETURN(auto outcome, std::move(done), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::uint64_t reset, std::move(outcome));
  log::get("quillmere_lib::commands::popup")
      .info("{} clips kept without the own privacy rules are no longer offered for review", reset);
  (void)call.app().emit(EventTarget::all(), "clips:changed", nullptr);
  co_return nullptr;
}

}  // namespace qm::app

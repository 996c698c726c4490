#include "app/commands/settings/settings_commands.h"

#include <atomic>

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "core/screen_pick/screen_pick.h"
#include "platform/screen_pick/screen_picker.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// Set while a pick is open anywhere in the program: a second one fails instead of waiting.
std::atomic<bool> g_screen_pick_open{false};

CommandResult pick_answer(const platform::PickThreadAnswer& answer) {
  if (!answer) return std::unexpected(answer.error());
  if (!*answer) return std::unexpected(platform_error_text(answer->error()));
  if (!**answer) return json::Json(nullptr);
  return json::Json(core::pick_colour_text(***answer));
}

}  // namespace

CommandTask pick_screen_colour(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  const AppState& app = *state;
  auto run = [&]() -> CommandResult {
    if (g_screen_pick_open.exchange(true)) return std::unexpected(std::string("a pick is open already"));
    const platform::PickThreadAnswer answer =
        app.platform && app.platform->screen_pick
            ? app.platform->screen_pick->pick()
            : platform::PickThreadAnswer(std::unexpected(std::string("pipette thread: the system has no screen pick")));
    g_screen_pick_open.store(false);
    return pick_answer(answer);
  };
  QM_CO_ASSIGN_OR_RETURN(auto picked, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return picked;
}

}  // namespace qm::app

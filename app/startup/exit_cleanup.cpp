#include "app/startup/exit_cleanup.h"

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "core/store/payload_removals.h"

namespace qm::app {

void exit_cleanup(AppState& state) {
  for (auto& step : state.run->take_exit_steps()) step();
  if (state.deleted_clip_files) state.deleted_clip_files->remove_all();
  // Newest first: what was started last may stand on what was started before it.
  auto steps = state.run->take_stop_steps();
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) (*step)();
}

void ExitPath::run(Shell& app, bool shutting_down) {
  std::lock_guard lock(mutex_);
  if (done_.load()) return;
  std::shared_ptr<AppState> state = app.state().find<AppState>();
  if (state && !shutting_down && state->run->quit_clearing) state->run->quit_clearing();
  if (state) exit_cleanup(*state);
  done_.store(true);
}

}  // namespace qm::app

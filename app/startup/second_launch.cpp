#include "app/startup/second_launch.h"

#include "app/shell/shell.h"
#include "app/startup/start_switches.h"
#include "app/state/app_state.h"

namespace qm::app {

void on_second_launch(Shell& app, const SecondLaunch& launch, const PostToEventLoop& post,
                      const ShowMainWindow& show_main_window) {
  if (!app.state().find<AppState>()) return;  // the set-up step has not finished
  const bool settings = asks_for_settings(launch.arguments);
  (void)post([show_main_window, settings] { show_main_window(settings); });
}

}  // namespace qm::app

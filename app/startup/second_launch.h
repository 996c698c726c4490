#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/instance_lock/instance_lock.h"

namespace qm::app {

class Shell;

using platform::SecondLaunch;

// Runs a job on the event-loop thread soon; fails once the loop has ended.
using PostToEventLoop = std::function<std::expected<void, std::string>(std::function<void()>)>;
// Shows the main window, on its settings screen when asked, else in the library view.
using ShowMainWindow = std::function<void(bool settings)>;

// The running instance's answer to a second launch: once the application state is registered,
// the main window comes forward, on the settings screen when one argument is "/settings" or
// "--settings" (trimmed, ASCII case ignored); every other switch means nothing to a running
// instance. Before the state exists, and when the job cannot be posted, nothing happens.
void on_second_launch(Shell& app, const SecondLaunch& launch, const PostToEventLoop& post,
                      const ShowMainWindow& show_main_window);

}  // namespace qm::app

#pragma once

#include <functional>
#include <string_view>

namespace qm::app {

// What a quit does when the event loop cannot take the request: the program's exit path (the
// quit clearing and the exit clean-up), then the process ends with exit code 0. Registered with
// the shell by the set-up step.
struct ExitFallback {
  static constexpr std::string_view kStateName = "the exit fallback";
  std::function<void()> end_process;
};

}  // namespace qm::app

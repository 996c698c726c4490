#pragma once

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/shell/shell.h"

namespace qm::app {

// The running program's shell where there is no display: no windows, so no page ever calls and
// events reach nobody; an event loop on the thread that runs it takes posted jobs until an exit
// is requested. The program runs exactly as with windows otherwise (a server, CI).
class HeadlessProgramShell final : public Shell {
 public:
  // Runs jobs in posting order until an exit is requested; the requested code.
  int run();
  // Any thread. Fails once the loop has ended.
  std::expected<void, std::string> post(std::function<void()> job) override;

  std::expected<void, std::string> emit(const EventTarget& target, std::string_view event,
                                        const json::Json& payload) override;
  std::expected<void, std::string> request_exit(int code) override;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::optional<int> exit_code_;
  bool ended_ = false;
};

}  // namespace qm::app

#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/xvfb_display.h"

namespace qm::testing {

// A display of one test's own: Xvfb, openbox on it when asked, and the X programs the test
// starts there. Every process it started is ended by its id when it goes.
class X11Session {
 public:
  static std::unique_ptr<X11Session> start(bool window_manager = true);
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  const std::string& display() const { return display_->name(); }

  // Starts an X program on the display; its standard input from `input` (else /dev/null), its
  // standard output into `output` (else /dev/null). Its id, or -1.
  pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& input = {},
              const std::filesystem::path& output = {});
  // Ends the program (SIGTERM, then SIGKILL after a while) and reaps it.
  void end(pid_t pid);
  // The exit code of a program that ends by itself within `limit`; none (and it is ended) if not.
  std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit);
  // Runs a program to its end and answers its standard output; none when it failed or hung.
  std::optional<std::string> output_of(const std::vector<std::string>& argv,
                                       std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Ends the display's server, as a display that goes away.
  void end_server();

  const std::filesystem::path& folder() const { return folder_; }

 private:
  X11Session(std::unique_ptr<XvfbDisplay> display, std::filesystem::path folder)
      : display_(std::move(display)), folder_(std::move(folder)) {}
  std::unique_ptr<XvfbDisplay> display_;
  std::filesystem::path folder_;
  std::vector<pid_t> started_;
  int outputs_ = 0;
};

// Waits (checking every few milliseconds) until `done` answers true; false when `limit` passed.
// The limit is generous: on a machine loaded by other builds, starting Xvfb and the window manager
// alone has taken over 10 s, and a condition that holds ends the wait at once anyway.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace qm::testing

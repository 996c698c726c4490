#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/browser_pipe/browser_pipe.h"

namespace qm::app {

struct BridgeRecord;

// What the pipe server stands on.
struct BridgeParts {
  std::optional<platform::BrowserPipeSystem> system;
  // The desktop program's own file, whose folder the host program must run from.
  std::function<std::expected<std::string, std::string>()> own_program_path;
  // The program's version text, handed to each connection for its welcome.
  std::string app_version;
  // Runs one accepted connection of the host program on a thread of its own; unset, the
  // connection is closed at once.
  std::function<void(std::unique_ptr<platform::BrowserPipeConnection>, const std::string& app_version)>
      run_connection;
  // How long a failed wait for a client rests before the next.
  std::chrono::milliseconds accept_retry{1000};
};

// The pipe server of this user and session (one instance listening at all times, the next made
// before a client is looked at) and its client check: only a process whose program file is the
// host program beside the desktop program's is handed on; any other is disconnected unlogged.
class BrowserPipeServer {
 public:
  BrowserPipeServer(std::shared_ptr<BridgeRecord> record, BridgeParts parts);
  ~BrowserPipeServer();  // stop()
  BrowserPipeServer(const BrowserPipeServer&) = delete;
  BrowserPipeServer& operator=(const BrowserPipeServer&) = delete;

  // Finds the host's path, names the pipe and creates its first instance here, then waits for
  // clients on the thread "browser-pipe". Each failure of the first steps (another program
  // serving the name among them) ends the server with the warning "browser extension: the pipe
  // stopped: " and the error. Once only; false when the server did not start.
  bool start();
  // Ends the wait for clients and joins the thread; connections handed on live on.
  void stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qm::app

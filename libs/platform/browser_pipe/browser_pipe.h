#pragma once

// The browser pipe of this user and session: its name, its instances and who is at the other end
// of a connection. The pipe's own folder keeps other users out, as the pipe's access list does on
// the system the program was made for.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "browser_protocol/frame.h"

namespace qm::os {
class PipeConnection;
class PipeInstance;
class Pipes;
class Processes;
class Session;
}  // namespace qm::os

namespace qm::platform {

// What the pipe's calls stand on.
struct BrowserPipeSystem {
  os::Pipes& pipes;
  os::Processes& processes;
  os::Session& session;
};

// A failed call: the code the system left.
struct PipeFailure {
  std::uint32_t code = 0;
  // The system's text and code, "Access is denied. (os error 5)".
  std::string text() const;
  // A wait for a client that was called off: the server is stopping.
  bool cancelled() const;
};

// One connected client: the two halves its frames travel on. Reads and writes may run on two
// threads at once.
class BrowserPipeConnection final : public browser_protocol::ByteReader, public browser_protocol::ByteWriter {
 public:
  explicit BrowserPipeConnection(std::unique_ptr<os::PipeConnection> connection);
  ~BrowserPipeConnection() override;

  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override;
  std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t> bytes) override;
  // Every write is handed on as it is made.
  std::expected<void, std::string> flush() override;

  // GetNamedPipeClientProcessId.
  std::expected<std::uint32_t, PipeFailure> client_process_id() const;
  // DisconnectNamedPipe: a read waiting on another thread sees the end.
  void disconnect();

 private:
  std::unique_ptr<os::PipeConnection> connection_;
};

// One listening instance.
class BrowserPipeInstance {
 public:
  explicit BrowserPipeInstance(std::unique_ptr<os::PipeInstance> instance);
  ~BrowserPipeInstance();
  // Waits for a client without taking any other instance's; the instance is then spent.
  std::expected<std::unique_ptr<BrowserPipeConnection>, PipeFailure> connect();
  // Calls a wait off for good; any thread.
  void cancel();

 private:
  std::unique_ptr<os::PipeInstance> instance_;
};

// The current user's SID text, from the process's token.
std::expected<std::string, PipeFailure> user_sid_string(os::Processes& processes);
// "\\.\pipe\Quillmere.Browser.<SID>.<session id>" for this process's user and session.
std::expected<std::string, PipeFailure> session_pipe_name(const BrowserPipeSystem& system);
// The first instance refuses a name another process serves (access denied).
std::expected<std::unique_ptr<BrowserPipeInstance>, PipeFailure> create_pipe_instance(const BrowserPipeSystem& system,
                                                                                      std::string_view name,
                                                                                      bool first);
// The program file of a process at the other end of a pipe.
std::expected<std::string, PipeFailure> process_image_path(const BrowserPipeSystem& system, std::uint32_t process_id);

}  // namespace qm::platform

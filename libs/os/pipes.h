#pragma once

// Named pipes, as the programs use them: a server creates instances of a name and waits on each
// for a client; a client opens the name; each end learns the other's process. Failures answer
// the Win32 error code the system would leave.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace qm::os {

// "\\.\pipe\Quillmere.Browser." + the user's SID text + "." + the session id: the browser
// pipe's name, which the desktop program serves and the browser host program opens.
std::string browser_pipe_name(std::string_view user_sid, std::uint32_t session_id);

// One connected pipe, from either end. Reads and writes may run on two threads at once.
class PipeConnection {
 public:
  virtual ~PipeConnection() = default;
  // ReadFile: how many bytes came; 0 once the other end has closed (ERROR_BROKEN_PIPE counts as
  // that end).
  virtual std::expected<std::size_t, std::uint32_t> read(std::span<std::uint8_t> into) = 0;
  // WriteFile: how many bytes it took; ERROR_NO_DATA once the other end has closed.
  virtual std::expected<std::size_t, std::uint32_t> write(std::span<const std::uint8_t> bytes) = 0;
  // GetNamedPipeClientProcessId on the server's end, GetNamedPipeServerProcessId on the client's:
  // the process as the system vouches for it.
  virtual std::expected<std::uint32_t, std::uint32_t> peer_process_id() const = 0;
  // DisconnectNamedPipe: both directions end; a read waiting on another thread returns 0.
  virtual void disconnect() = 0;
};

// One listening instance of a pipe (CreateNamedPipeW's handle).
class PipeInstance {
 public:
  virtual ~PipeInstance() = default;
  // ConnectNamedPipe: waits for a client and hands over its connection; the instance is then
  // spent. ERROR_OPERATION_ABORTED once cancel() was called; a client of another user is never
  // connected.
  virtual std::expected<std::unique_ptr<PipeConnection>, std::uint32_t> connect_named_pipe() = 0;
  // CancelIoEx: ends a wait in connect_named_pipe for good; any thread.
  virtual void cancel() = 0;
};

class Pipes {
 public:
  virtual ~Pipes() = default;
  // CreateNamedPipeW. With `first_instance`, ERROR_ACCESS_DENIED when another process serves the
  // name already; ERROR_INVALID_PARAMETER for a name outside "\\.\pipe\".
  virtual std::expected<std::unique_ptr<PipeInstance>, std::uint32_t> create_named_pipe(std::string_view name,
                                                                                        bool first_instance) = 0;
  // CreateFileW of a pipe by name: ERROR_FILE_NOT_FOUND when nobody serves it.
  virtual std::expected<std::unique_ptr<PipeConnection>, std::uint32_t> open_pipe(std::string_view name) = 0;
  // OpenProcess and QueryFullProcessImageNameW for a process at the other end of a pipe.
  virtual std::expected<std::string, std::uint32_t> process_image_path(std::uint32_t process_id) = 0;
};

}  // namespace qm::os

#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace qm::os {

// Who holds the other end of a local connection, as the kernel vouches for it (not as it says).
struct PeerCredentials {
  std::int64_t process_id = 0;
  std::uint32_t user_id = 0;
};

// One connection on a named local endpoint. Each transfer waits at most its limit.
class LocalConnection {
 public:
  virtual ~LocalConnection() = default;
  // The other end's process and user (of a listener: as it was when it began to listen); the
  // system's error number when they cannot be read.
  virtual std::expected<PeerCredentials, int> peer() const = 0;
  virtual bool send_all(std::string_view bytes, std::chrono::milliseconds limit) = 0;
  virtual bool receive_exactly(std::span<char> into, std::chrono::milliseconds limit) = 0;
};

// A named local endpoint this process listens on. The name is the session's (any process of any
// user may connect, so a listener checks who called) and is freed when the listener goes,
// however the process ends.
class LocalListener {
 public:
  virtual ~LocalListener() = default;
  // Waits for the next connection; none once stop() was called.
  virtual std::unique_ptr<LocalConnection> accept() = 0;
  // Ends accept()'s wait for good; any thread.
  virtual void stop() = 0;
};

// An exclusive lock on a file, held while this lives and freed when the process ends. It belongs
// to the file, not to the path: every path that reaches the file meets the same lock.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // Replaces the file's text, which a start that finds the lock taken reads.
  virtual bool write_note(std::string_view text) = 0;
};

// What the system gives a program that must run once per data folder: local endpoints by name
// (the hand-over of a second start) and exclusive file locks (one writer per folder).
class InstanceLocks {
 public:
  virtual ~InstanceLocks() = default;
  virtual std::uint32_t user_id() const = 0;
  virtual std::int64_t process_id() const = 0;
  // Listens on `name`; EADDRINUSE when another process listens on it.
  virtual std::expected<std::unique_ptr<LocalListener>, int> listen(std::string_view name) = 0;
  // Connects to the listener of `name`; ECONNREFUSED when there is none (or it does not listen yet).
  virtual std::expected<std::unique_ptr<LocalConnection>, int> connect(std::string_view name) = 0;
  // Takes the lock on the file at `path` (made, readable by the user only, when missing) without
  // waiting; EWOULDBLOCK when another holder has it.
  virtual std::expected<std::unique_ptr<FileLock>, int> lock_file(const std::filesystem::path& path) = 0;
  // The text the lock's holder wrote ("" when there is none or it cannot be read).
  virtual std::string read_note(const std::filesystem::path& path) = 0;
};

}  // namespace qm::os

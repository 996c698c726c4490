#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "os/win_events.h"
#include "os/windows.h"

namespace qm::os {

// A message sent from one thread to a window of another: the sender waits for `state` to leave
// kQueued and kRunning.
struct SentMessage {
  enum class State { kQueued, kRunning, kDone, kFailed };
  Hwnd hwnd = 0;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  std::int64_t result = 0;
  State state = State::kQueued;
  // A call of the system into the thread (a low-level hook) instead of a window message.
  std::function<std::int64_t()> call;
};

// A WinEvent on its way to the thread that hooked it.
struct PendingWinEvent {
  Hwineventhook hook = 0;
  std::uint32_t event = 0;
  Hwnd hwnd = 0;
  std::int32_t id_object = 0;
  std::int32_t id_child = 0;
  std::uint32_t event_thread = 0;
  std::uint32_t time = 0;
};

// The message queue of one thread of the program, guarded by the windows facility's lock.
struct ThreadQueue {
  explicit ThreadQueue(std::uint32_t id) : thread_id(id) {}

  const std::uint32_t thread_id;
  std::deque<Msg> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<PendingWinEvent> win_events;
  std::optional<int> quit;  // PostQuitMessage's exit code, until WM_QUIT is taken
  std::uint32_t last_message_time = 0;
  // The thread runs a message loop: it owns a window or an event hook, or waits for messages,
  // and has not taken WM_QUIT since. Only such threads count when a test waits for the desktop to be idle.
  bool pumping = false;
  bool waiting = false;  // inside get_message with nothing to take
  std::condition_variable wake;
};

// Whether a message passes GetMessage's filter: first and last 0 take every message.
inline bool in_range(std::uint32_t message, std::uint32_t first, std::uint32_t last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

}  // namespace qm::os

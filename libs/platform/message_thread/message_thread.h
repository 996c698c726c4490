#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "base/expected_macros.h"
#include "base/platform_error.h"

namespace qm::os {
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The job message, posted to the thread (not its window) to wake its loop.
inline constexpr std::uint32_t kJobMessage = 0x8001;
inline constexpr const char* kMessageWindowClass = "Quillmere.MessageWindow";

// A closure run once on the message thread.
using Job = std::move_only_function<void()>;
// Called on the message thread with one window message's parameters.
using MessageHandler = std::function<void(std::uint64_t wparam, std::int64_t lparam)>;

// The handle to one message thread: a named thread that owns one hidden window and runs its
// message loop. Copies share the thread; dropping the last copy stops it, from any thread,
// the message thread itself included.
//
// Jobs wait in the thread's own locked queue, in posting order; the job message carries no
// pointer, only a token that wakes the loop, so a message another program posts is never taken
// for a job. A job or handler that throws ends the thread as a stop would, without running
// what is still queued (see docs/decisions.md, "Message thread").
class MessageThread {
 public:
  struct Core;
  struct Handle;

  explicit MessageThread(std::shared_ptr<Handle> handle);

  std::uint64_t hwnd() const;
  std::uint32_t thread_id() const;
  Core& core() const;
  Handle& handle() const;

 private:
  std::shared_ptr<Handle> handle_;
};

// Starts the thread and returns once it has created its window (or failed to). The window is
// message-only, or with `top_level` a hidden top-level one that receives the system's
// broadcasts.
std::expected<MessageThread, PlatformError> spawn_message_thread(os::Threads& threads, os::Windows& windows,
                                                                 std::string name, bool top_level);

// Queues the job; never waits for it. "message thread is stopping" once a stop began.
std::expected<void, PlatformError> post_to_message_thread(const MessageThread& thread, Job job);

// Runs `work` on the message thread and waits, without a time limit, until it ran: inline when
// the caller is the message thread, else as a job behind those posted before it. "message thread
// stopped before completing the call" when the job was dropped unrun.
std::expected<void, PlatformError> run_on_message_thread(const MessageThread& thread,
                                                         std::move_only_function<void()> work);

// Call and wait: the closure's value, or the reason it did not run.
template <typename F>
auto call_and_wait(const MessageThread& thread, F&& closure) -> std::expected<std::invoke_result_t<F&>, PlatformError> {
  using Result = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<Result>) {
    return run_on_message_thread(thread, [&closure] { closure(); });
  } else {
    std::optional<Result> out;
    QM_TRY(run_on_message_thread(thread, [&] { out.emplace(closure()); }));
    return std::move(*out);
  }
}

// Appends a handler for one message id; callable from any thread at any time, from inside a
// handler too (it then runs from the next message on). Handlers stay until the thread ends.
void add_message_handler(const MessageThread& thread, std::uint32_t message, MessageHandler handler);

// Starts (or restarts) timer `id` on the thread's window; WM_TIMER for it then reaches the
// WM_TIMER handlers. A WM_TIMER for an id the program has not set is ignored.
std::expected<void, PlatformError> set_message_timer(const MessageThread& thread, std::uint64_t id,
                                                     std::uint32_t elapse_ms);
std::expected<void, PlatformError> kill_message_timer(const MessageThread& thread, std::uint64_t id);

// True on the message thread itself.
bool on_message_thread(const MessageThread& thread);

// Refuses new jobs, lets the queued ones run, closes the window and waits for the thread to
// end; called on the message thread itself it does not wait. Calling it again does nothing.
void stop_message_thread(const MessageThread& thread);

}  // namespace qm::platform

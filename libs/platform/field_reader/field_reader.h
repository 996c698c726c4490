#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "core/assignments/focused_field.h"
#include "platform/automation/automation_context.h"

namespace qm::platform {

// A focus change the field watch asks the reader about. The watch always sends both retry flags
// false; the reader sets them when it tries the request again.
struct FocusRequest {
  std::uint64_t generation = 0;
  std::uint64_t window = 0;  // the root window
  bool not_ready_retried = false;
  bool timeout_retried = false;
};

// What the field watch tells the field-assist thread.
struct FieldWatchEvent {
  // The focus is on an input field the application accepted.
  struct Found {
    std::uint64_t generation = 0;
    std::uint64_t window = 0;
    std::unique_ptr<FocusedField> field;
  };
  // The focus is not on an input field that may be used.
  struct NoField {
    std::uint64_t generation = 0;
  };
  // The target's window moved, was sized, restored or scrolled, got a new owned window, or its
  // caret changed line; the token is the one the target was set with.
  struct TargetMoved {
    std::uint64_t token = 0;
  };
  // The target's caret moved along its line.
  struct CaretMoved {
    std::uint64_t token = 0;
  };
  // Another window came to the front.
  struct ForegroundChanged {
    std::uint64_t window = 0;
  };
  std::variant<Found, NoField, TargetMoved, CaretMoved, ForegroundChanged> what;
};

// What the field watch hands the reader; every hook may be called from any thread.
struct FieldReaderHooks {
  std::shared_ptr<ForegroundApps> apps;
  std::function<bool(const std::string& process_name, ControlKind kind)> accept_app;
  std::function<bool(const FocusedField& field)> accept_field;
  std::function<void(FieldWatchEvent event)> deliver;
  // The watch's request counter: a request of another generation is stale.
  std::shared_ptr<std::atomic<std::uint64_t>> generation;
};

// The requests between the field watch and the reader: sending never waits; the reader waits
// for the next one until a moment of the desktop's clock, so a test's manual clock moves it on.
class FocusRequestChannel {
 public:
  explicit FocusRequestChannel(os::DesktopClock& clock) : clock_(clock) {}

  // False once the channel is closed.
  bool send(FocusRequest request);
  void close();

  struct Closed {};
  struct TimedOut {};
  // The next request, or Closed, or TimedOut once `deadline` has passed (none: no limit).
  std::variant<FocusRequest, Closed, TimedOut> receive_until(
      std::optional<std::chrono::steady_clock::time_point> deadline);
  // The clock moved: a waiting receiver looks at it again.
  void clock_advanced();
  // Until the receiver waits with nothing to take and has seen every move of the clock (or has
  // ended): what was sent and what the clock brought has been handled.
  void wait_until_receiver_waits();
  void receiver_ended();

 private:
  os::DesktopClock& clock_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable idle_;
  std::deque<FocusRequest> items_;
  bool closed_ = false;
  bool waiting_ = false;
  bool ended_ = false;
  std::uint64_t advances_ = 0;
  std::uint64_t advances_seen_ = 0;
};

// The reader thread's sender, held by the field watch. The thread ends when its sender goes:
// the channel closes and the thread is joined once the request in hand is done.
class FocusRequestSender {
 public:
  FocusRequestSender(std::shared_ptr<FocusRequestChannel> channel, std::thread thread)
      : channel_(std::move(channel)), thread_(std::move(thread)) {}
  FocusRequestSender(FocusRequestSender&&) noexcept = default;
  FocusRequestSender& operator=(FocusRequestSender&&) noexcept = delete;
  ~FocusRequestSender();

  // Never waits; a request to a reader that ended is dropped.
  void send(const FocusRequest& request) const { channel_->send(request); }
  FocusRequestChannel& channel() const { return *channel_; }

 private:
  std::shared_ptr<FocusRequestChannel> channel_;
  std::thread thread_;
};

// Starts "quillmere-field-reader"; none (with a warning) when the thread cannot be made.
std::optional<FocusRequestSender> start_field_reader(const AutomationSystem& system, FieldReaderHooks hooks);

// The reader thread's body: a request is handled once 60 ms pass without a newer one; a page not
// built yet is tried again after 250 ms, an automation time-out after 500 ms, each once.
void field_reader_loop(const AutomationSystem& system, FocusRequestChannel& requests, const FieldReaderHooks& hooks);

}  // namespace qm::platform

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "platform/field_scan/field_scan_passes.h"

namespace qm::os {
class Automation;
class Com;
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// What the scan thread needs besides the screen: its own automation, COM and a thread.
struct FieldScanThreadSystem {
  os::Windows& windows;
  const os::Monitors& monitors;
  os::DesktopClock& clock;
  os::Automation& automation;
  os::Com& com;
  os::Threads& threads;
  std::uint32_t own_process_id = 0;
};

// The scan channel: jobs and cancels from any thread, never waiting; the scan thread takes them
// and waits for the next pass on the desktop's clock, so a test's manual clock moves it on.
class FieldScanChannel {
 public:
  explicit FieldScanChannel(os::DesktopClock& clock) : clock_(clock) {}

  struct Cancel {
    std::uint64_t generation = 0;
  };
  using Message = std::variant<FieldScanJob, Cancel>;

  // False once the channel is closed.
  bool send(Message message);
  void close();

  struct Received {
    bool closed = false;
    std::deque<Message> messages;
  };
  // What was sent, waiting while there is none until `due` (none: without a limit) has come.
  Received receive_until(std::optional<std::chrono::steady_clock::time_point> due);
  // The clock moved: a waiting receiver looks at it again.
  void clock_advanced();
  // Until the receiver waits with nothing to take and has seen every move of the clock (or has
  // ended): what was sent and what the clock brought has been dealt with.
  void wait_until_receiver_waits();
  void receiver_ended();

 private:
  os::DesktopClock& clock_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable idle_;
  std::deque<Message> messages_;
  bool closed_ = false;
  bool waiting_ = false;
  bool ended_ = false;
  std::uint64_t advances_ = 0;
  std::uint64_t advances_seen_ = 0;
};

// The thread "quillmere-field-scan": it takes one job at a time, runs its passes while the pick
// that sent it owns the scan, and ends when this object goes. The thread started last is the one
// the process's cancels reach.
class FieldScanThread {
 public:
  // None (after the warning "the field scan has no thread to run on: ") when no thread starts.
  static std::unique_ptr<FieldScanThread> start(const FieldScanThreadSystem& system);
  ~FieldScanThread();
  FieldScanThread(const FieldScanThread&) = delete;
  FieldScanThread& operator=(const FieldScanThread&) = delete;

  // The job's generation becomes the pick generation, then the job replaces the current one.
  void send(FieldScanJob job);
  // Ends the current job if it has this generation.
  void cancel(std::uint64_t generation);
  FieldScanChannel& channel() const { return *channel_; }

 private:
  explicit FieldScanThread(const FieldScanThreadSystem& system);

  FieldScanThreadSystem system_;
  std::shared_ptr<FieldScanChannel> channel_;
  std::thread thread_;
};

// The scan sender: the scan thread started on first use and kept, or the mark that it could not
// start, after which every send skips the scan. `stop` ends the thread (joined) for good.
class FieldScanSender {
 public:
  explicit FieldScanSender(const FieldScanThreadSystem& system) : system_(system) {}

  // False when there is no scan thread.
  bool send(FieldScanJob job);
  void stop();

 private:
  FieldScanThread* start_field_scan();

  FieldScanThreadSystem system_;
  std::mutex mutex_;
  bool no_thread_ = false;
  std::unique_ptr<FieldScanThread> thread_;
};

inline constexpr char kFieldScanThreadName[] = "quillmere-field-scan";

}  // namespace qm::platform

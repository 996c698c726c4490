#include "platform/field_scan/field_scan_thread.h"

#include "base/log.h"
#include "os/com.h"
#include "os/desktop_clock.h"
#include "os/threads.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/field_scan/field_scan_state.h"

namespace qm::platform {
namespace {

log::Logger& scan_log() { return log::get("quillmere_platform_windows::field_scan"); }

void run_field_scan(const FieldScanThreadSystem& system, FieldScanChannel& channel) {
  const bool com = system.com.co_initialize_ex(os::kCoinitMultithreaded) >= 0;
  (void)system.windows.set_thread_dpi_awareness_context(os::kDpiAwarenessContextPerMonitorAwareV2);
  FieldScanState& state = field_scan_state();
  const FieldScanSystem screen{system.windows, system.monitors, system.clock, system.own_process_id};
  bool set_up_tried = false;
  std::optional<FieldSearch> search;
  std::optional<FieldScanPasses> passes;

  for (;;) {
    state.set_scan_busy(false);
    FieldScanChannel::Received received =
        channel.receive_until(passes ? std::optional(passes->next_due()) : std::nullopt);
    state.set_scan_busy(true);
    state.write_scan_heartbeat(scan_clock_ms());
    if (received.closed) break;
    for (FieldScanChannel::Message& message : received.messages) {
      if (auto* job = std::get_if<FieldScanJob>(&message)) {
        if (!set_up_tried) {
          set_up_tried = true;
          search = FieldSearch::set_up(system.automation);
          if (!search) scan_log().warn("UI Automation is not available; the pick marks no input fields");
        }
        if (!search) {
          if (job->sink) (*job->sink)(std::nullopt, job->generation);
          continue;
        }
        passes.reset();
        passes.emplace(screen, *search, std::move(*job));
      } else if (const auto* cancel = std::get_if<FieldScanChannel::Cancel>(&message)) {
        if (passes && passes->generation() == cancel->generation) passes.reset();
      }
    }
    if (!passes) continue;
    if (!passes->current()) {
      passes.reset();
      continue;
    }
    if (system.clock.steady_now() >= passes->next_due()) passes->run_pass();
  }
  passes.reset();
  search.reset();
  state.set_scan_busy(false);
  if (com) system.com.co_uninitialize();
}

}  // namespace

bool FieldScanChannel::send(Message message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    messages_.push_back(std::move(message));
  }
  ready_.notify_all();
  return true;
}

void FieldScanChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

void FieldScanChannel::clock_advanced() {
  {
    std::lock_guard lock(mutex_);
    ++advances_;
  }
  ready_.notify_all();
}

FieldScanChannel::Received FieldScanChannel::receive_until(std::optional<std::chrono::steady_clock::time_point> due) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closed_) return {true, {}};
    if (!messages_.empty()) {
      Received received;
      received.messages.swap(messages_);
      return received;
    }
    if (due && clock_.steady_now() >= *due) return {};
    waiting_ = true;
    advances_seen_ = advances_;
    idle_.notify_all();
    // A manual clock wakes the wait through `clock_advanced`; the machine's clock by the due time.
    if (due && clock_.mode() == os::ClockMode::kRealTime)
      ready_.wait_until(lock, *due);
    else
      ready_.wait(lock);
    waiting_ = false;
  }
}

void FieldScanChannel::wait_until_receiver_waits() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return ended_ || (waiting_ && messages_.empty() && advances_seen_ == advances_); });
}

void FieldScanChannel::receiver_ended() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  idle_.notify_all();
}

FieldScanThread::FieldScanThread(const FieldScanThreadSystem& system)
    : system_(system), channel_(std::make_shared<FieldScanChannel>(system.clock)) {}

std::unique_ptr<FieldScanThread> FieldScanThread::start(const FieldScanThreadSystem& system) {
  std::unique_ptr<FieldScanThread> scan(new FieldScanThread(system));
  if (system.clock.mode() == os::ClockMode::kManual)
    system.clock.add_advance_listener([weak = std::weak_ptr(scan->channel_)] {
      if (auto alive = weak.lock()) alive->clock_advanced();
    });
  auto thread = system.threads.create_thread(kFieldScanThreadName, [system = scan->system_, channel = scan->channel_] {
    run_field_scan(system, *channel);
    channel->receiver_ended();
  });
  if (!thread) {
    scan_log().warn("the field scan has no thread to run on: {}", thread.error());
    return nullptr;
  }
  scan->thread_ = std::move(*thread);
  field_scan_state().set_scan_sender(scan->channel_);
  return scan;
}

FieldScanThread::~FieldScanThread() {
  channel_->close();
  if (thread_.joinable()) thread_.join();
}

void FieldScanThread::send(FieldScanJob job) {
  field_scan_state().begin(job.generation, std::nullopt);
  (void)channel_->send(std::move(job));
}

void FieldScanThread::cancel(std::uint64_t generation) { (void)channel_->send(FieldScanChannel::Cancel{generation}); }

FieldScanThread* FieldScanSender::start_field_scan() {
  if (!thread_ && !no_thread_) {
    thread_ = FieldScanThread::start(system_);
    no_thread_ = !thread_;
  }
  return thread_.get();
}

bool FieldScanSender::send(FieldScanJob job) {
  std::lock_guard lock(mutex_);
  FieldScanThread* scan = start_field_scan();
  if (!scan) return false;
  scan->send(std::move(job));
  return true;
}

void FieldScanSender::stop() {
  std::unique_ptr<FieldScanThread> ended;
  {
    std::lock_guard lock(mutex_);
    ended.swap(thread_);
    no_thread_ = true;
  }
}

}  // namespace qm::platform

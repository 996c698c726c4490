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

}  // namespace

std::unique_ptr<FieldScanThread> FieldScanThread::start(const FieldScanThreadSystem& system) {
  std::unique_ptr<FieldScanThread> scan(new FieldScanThread(system));
  auto thread = system.threads.create_thread(kFieldScanThreadName, [raw = scan.get()] { raw->run(); });
  if (!thread) {
    scan_log().warn("the field scan has no thread to run on: {}", thread.error());
    return nullptr;
  }
  scan->thread_ = std::move(*thread);
  return scan;
}

FieldScanThread::~FieldScanThread() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void FieldScanThread::post(Message message) {
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }
  wake_.notify_all();
}

void FieldScanThread::send(FieldScanJob job) { post(std::move(job)); }

void FieldScanThread::cancel(std::uint64_t generation) { post(Cancel{generation}); }

void FieldScanThread::run() {
  const bool com = system_.com.co_initialize_ex(os::kCoinitMultithreaded) >= 0;
  (void)system_.windows.set_thread_dpi_awareness_context(os::kDpiAwarenessContextPerMonitorAwareV2);
  FieldScanState& state = field_scan_state();
  const FieldScanSystem screen{system_.windows, system_.monitors, system_.clock, system_.own_process_id};
  bool set_up_tried = false;
  std::optional<FieldSearch> search;
  std::optional<FieldScanPasses> passes;

  for (;;) {
    std::deque<Message> arrived;
    {
      std::unique_lock lock(mutex_);
      state.set_scan_busy(false);
      const auto has_work = [&] { return closed_ || !messages_.empty(); };
      if (!passes) {
        wake_.wait(lock, has_work);
      } else {
        const auto wait = passes->next_due() - system_.clock.steady_now();
        if (wait > std::chrono::steady_clock::duration::zero()) wake_.wait_for(lock, wait, has_work);
      }
      state.set_scan_busy(true);
      state.write_scan_heartbeat(scan_clock_ms());
      if (closed_) break;
      arrived.swap(messages_);
    }
    for (Message& message : arrived) {
      if (auto* job = std::get_if<FieldScanJob>(&message)) {
        if (!set_up_tried) {
          set_up_tried = true;
          search = FieldSearch::set_up(system_.automation);
          if (!search) scan_log().warn("UI Automation is not available; the pick marks no input fields");
        }
        if (!search) {
          if (job->sink) (*job->sink)(std::nullopt, job->generation);
          continue;
        }
        passes.reset();
        passes.emplace(screen, *search, std::move(*job));
      } else if (const auto* cancel = std::get_if<Cancel>(&message)) {
        if (passes && passes->generation() == cancel->generation) passes.reset();
      }
    }
    if (!passes) continue;
    if (!passes->current()) {
      passes.reset();
      continue;
    }
    if (system_.clock.steady_now() >= passes->next_due()) passes->run_pass();
  }
  passes.reset();
  search.reset();
  state.set_scan_busy(false);
  if (com) system_.com.co_uninitialize();
}

}  // namespace qm::platform

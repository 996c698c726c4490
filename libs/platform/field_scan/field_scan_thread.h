#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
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

// The thread "quillmere-field-scan": it takes one job at a time, runs its passes while the pick
// that sent it owns the scan, and ends when this object goes.
class FieldScanThread {
 public:
  // None (after the warning "the field scan has no thread to run on: ") when no thread starts.
  static std::unique_ptr<FieldScanThread> start(const FieldScanThreadSystem& system);
  ~FieldScanThread();
  FieldScanThread(const FieldScanThread&) = delete;
  FieldScanThread& operator=(const FieldScanThread&) = delete;

  // The job replaces the current one; its generation must already own the scan.
  void send(FieldScanJob job);
  // Ends the current job if it has this generation.
  void cancel(std::uint64_t generation);

  struct Cancel {
    std::uint64_t generation = 0;
  };
  using Message = std::variant<FieldScanJob, Cancel>;

 private:
  explicit FieldScanThread(const FieldScanThreadSystem& system) : system_(system) {}
  void run();
  void post(Message message);

  FieldScanThreadSystem system_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Message> messages_;
  bool closed_ = false;
  std::thread thread_;
};

inline constexpr char kFieldScanThreadName[] = "quillmere-field-scan";

}  // namespace qm::platform

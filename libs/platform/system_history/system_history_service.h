#pragma once

#include <memory>

#include "core/clipboard/clip_platform.h"
#include "core/clipboard/system_history.h"

namespace qm::os {
class ClipboardHistoryRuntime;
class Com;
class KernelEvents;
class Protect;
class Threads;
}  // namespace qm::os

namespace qm::platform {

class StaThread;

// Each asynchronous step of the runtime may take this long before it is cancelled.
inline constexpr std::uint32_t kRuntimeStepTimeoutMs = 30000;
// Pictures of more pixels are left out before their pixels are fetched.
inline constexpr std::uint64_t kMostHistoryPicturePixels = 64'000'000;

// What the service calls of the system.
struct SystemHistorySystem {
  os::ClipboardHistoryRuntime& runtime;
  os::Com& com;
  os::KernelEvents& events;
  os::Threads& threads;
  os::Protect& protect;
};

// The system's clipboard history through its runtime API. Reading and clearing run on the
// service's own single-threaded apartment worker ("quillmere-sta", started on first use, one job
// at a time); writing an entry, the snapshot and its restoring go through the clipboard service;
// the pinned items are read from their files on the caller's thread.
class SystemHistoryService final : public SystemHistoryPlatform {
 public:
  SystemHistoryService(std::shared_ptr<ClipPlatform> clipboard, SystemHistorySystem system);
  ~SystemHistoryService() override;

  std::expected<HistoryListing, HistoryError> windows_history_read() override;
  std::expected<void, HistoryError> windows_history_clear() override;
  std::expected<void, HistoryError> write_history_entry(const HistoryEntry& entry) override;
  std::optional<ClipboardSnapshot> read_clipboard_snapshot() override;
  std::expected<void, HistoryError> restore_clipboard_snapshot(const ClipboardSnapshot& snapshot) override;
  std::vector<HistoryEntry> windows_history_pinned() override;

 private:
  std::shared_ptr<ClipPlatform> clipboard_;
  SystemHistorySystem system_;
  std::unique_ptr<StaThread> sta_;
};

// The item's timestamp (100-nanosecond ticks since 1601-01-01 UTC) as a time; one outside the
// range a time holds is 1970-01-01 00:00:00 UTC.
UtcTime history_timestamp_time(std::int64_t ticks);

}  // namespace qm::platform

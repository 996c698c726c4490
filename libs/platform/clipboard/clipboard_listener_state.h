#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/clipboard/clip_platform.h"
#include "core/clipboard/app_facts.h"
#include "core/clipboard/own_write_log.h"
#include "platform/clipboard/clipboard_call.h"
#include "platform/clipboard/clipboard_system.h"
#include "platform/message_thread/message_thread.h"

namespace qm::platform {

// What the next debounced read is about: the last notification's time, owner, foreground window
// and sequence number.
struct PendingRead {
  std::optional<MonotonicInstant> change_time;
  std::uint64_t owner = 0;
  std::uint64_t foreground = 0;
  std::uint32_t sequence = 0;
};

// Shared by the clipboard service, the work it runs on the message thread and the thread's
// message handlers (which hold it weakly). Each part has its own short lock; no two are held at
// once. It refers to the message thread weakly, since the thread's own handlers reach it.
struct ClipboardListenerState {
  ClipboardListenerState(ClipboardSystem s, const MessageThread& thread, std::shared_ptr<const qm::AppFactsReader> apps)
      : system(s), message_thread(thread), message_window(thread.hwnd()), app_facts(std::move(apps)) {}

  const ClipboardSystem system;
  const MessageThread::Weak message_thread;
  const std::uint64_t message_window;
  const std::shared_ptr<const qm::AppFactsReader> app_facts;

  std::mutex snapshot_mutex;
  SnapshotHandler snapshot_handler;
  std::mutex no_snapshot_mutex;
  NoSnapshotHandler no_snapshot_handler;
  OwnWriteLog own_write_log;
  std::mutex pending_mutex;
  PendingRead pending_read;
  std::mutex change_mutex;
  std::optional<MonotonicInstant> pending_change_time;
  std::atomic<std::uint32_t> last_seen_sequence{0};
  std::atomic<bool> listening{false};
  // Set from the stop's first moment, before it waits for the thread: a read under way gives up.
  std::atomic<bool> stopping{false};
  const std::shared_ptr<ClipboardCallGate> gate = std::make_shared<ClipboardCallGate>();
};

}  // namespace qm::platform

#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "core/clipboard/clip_platform.h"
#include "core/clipboard/app_facts.h"
#include "platform/clipboard/clipboard_call.h"
#include "platform/clipboard/clipboard_item.h"
#include "platform/clipboard/clipboard_system.h"
#include "platform/message_thread/message_thread.h"

namespace qm::platform {

struct ClipboardListenerState;

// The clipboard of the platform services: every system call runs on the message thread (whose
// hidden window owns the listener, the debounce timer and every open clipboard); callers on
// other threads wait for it at most `call_bound`. Dropping it stops the listener, then lets go of
// the thread and the state.
class ClipboardService final : public ClipPlatform {
 public:
  // Adds the message handlers to the thread; the listener starts with start_clipboard_listener.
  static std::shared_ptr<ClipboardService> create(MessageThread thread, std::shared_ptr<const qm::AppFactsReader> apps,
                                                  ClipboardSystem system,
                                                  std::chrono::milliseconds call_bound = kClipboardCallBound);
  ClipboardService(MessageThread thread, std::shared_ptr<ClipboardListenerState> state,
                   std::chrono::milliseconds call_bound);
  ~ClipboardService() override;
  ClipboardService(const ClipboardService&) = delete;
  ClipboardService& operator=(const ClipboardService&) = delete;

  std::expected<void, PlatformError> start_clipboard_listener(SnapshotHandler handler) override;
  void set_no_snapshot_handler(NoSnapshotHandler handler) override;
  void stop_clipboard_listener() override;
  bool clipboard_listener_active() const override;
  std::expected<void, PlatformError> write_clipboard_text(std::string text, OptOutMode mode) override;
  std::expected<void, PlatformError> write_clipboard_rich(std::string text, RichParts rich, OptOutMode mode) override;
  std::expected<void, PlatformError> write_clipboard_files(std::vector<std::string> paths, OptOutMode mode) override;
  std::expected<void, PlatformError> write_clipboard_picture(Bytes png, OptOutMode mode) override;
  std::expected<std::optional<ClipboardSnapshot>, PlatformError> read_clipboard_on_thread() override;
  std::expected<std::optional<ClipboardSnapshot>, PlatformError> read_clipboard_text() override;
  std::expected<void, PlatformError> write_clipboard_content(ClipboardSnapshot snapshot) override;
  std::expected<void, PlatformError> in_one_turn(std::move_only_function<void()> work) override;

  const std::shared_ptr<ClipboardListenerState>& state() const { return state_; }

 private:
  std::expected<void, PlatformError> write_on_thread(ClipboardWrite write);
  template <typename T>
  std::expected<T, PlatformError> on_thread(std::move_only_function<std::expected<T, PlatformError>()> work);

  std::optional<MessageThread> thread_;
  std::shared_ptr<ClipboardListenerState> state_;
  const std::chrono::milliseconds call_bound_;
};

}  // namespace qm::platform

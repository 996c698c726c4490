#include "platform/clipboard/clipboard_service.h"

#include "base/expected_macros.h"
#include "os/clipboard.h"
#include "os/desktop_clock.h"
#include "os/system_errors.h"
#include "os/windows.h"
#include "platform/clipboard/clipboard_listener.h"
#include "platform/clipboard/clipboard_listener_state.h"
#include "platform/clipboard/clipboard_log.h"
#include "platform/clipboard/clipboard_opening.h"
#include "platform/clipboard/clipboard_reading.h"
#include "platform/clipboard/clipboard_writing.h"

namespace qm::platform {

namespace {

using Snapshot = std::optional<ClipboardSnapshot>;

// What stopping the listener came to, on the message thread.
struct Removal {
  std::optional<std::uint32_t> error;
};

}  // namespace

std::shared_ptr<ClipboardService> ClipboardService::create(MessageThread thread,
                                                           std::shared_ptr<const qm::AppFactsReader> apps,
                                                           ClipboardSystem system,
                                                           std::chrono::milliseconds call_bound) {
  auto state = std::make_shared<ClipboardListenerState>(system, thread, std::move(apps));
  add_clipboard_handlers(thread, state);
  return std::make_shared<ClipboardService>(std::move(thread), std::move(state), call_bound);
}

ClipboardService::ClipboardService(MessageThread thread, std::shared_ptr<ClipboardListenerState> state,
                                   std::chrono::milliseconds call_bound)
    : thread_(std::move(thread)), state_(std::move(state)), call_bound_(call_bound) {}

ClipboardService::~ClipboardService() {
  stop_clipboard_listener();
  thread_.reset();
  state_.reset();
}

template <typename T>
std::expected<T, PlatformError> ClipboardService::on_thread(std::move_only_function<std::expected<T, PlatformError>()> work) {
  return call_on_clipboard_thread<T>(*thread_, state_->gate, call_bound_, std::move(work));
}

std::expected<void, PlatformError> ClipboardService::start_clipboard_listener(SnapshotHandler handler) {
  {
    std::lock_guard lock(state_->snapshot_mutex);
    state_->snapshot_handler = std::move(handler);
  }
  state_->stopping = false;
  if (state_->listening) return {};
  auto added = on_thread<std::monostate>([state = state_]() -> std::expected<std::monostate, PlatformError> {
    if (state->listening) return std::monostate{};
    auto listener = state->system.clipboard.add_clipboard_format_listener(state->message_window);
    if (!listener) return std::unexpected(clipboard_call_error("AddClipboardFormatListener", listener.error()));
    state->listening = true;
    clipboard_logger().debug("clipboard listener started on window {:#x}", state->message_window);
    return std::monostate{};
  });
  QM_TRY(added);
  return {};
}

void ClipboardService::set_no_snapshot_handler(NoSnapshotHandler handler) {
  std::lock_guard lock(state_->no_snapshot_mutex);
  state_->no_snapshot_handler = std::move(handler);
}

void ClipboardService::stop_clipboard_listener() {
  if (!state_->listening.exchange(false)) return;
  state_->stopping = true;
  auto removed = on_thread<Removal>([state = state_]() -> std::expected<Removal, PlatformError> {
    if (auto thread = state->message_thread.lock()) (void)kill_message_timer(*thread, kDebounceTimerId);
    auto removal = state->system.clipboard.remove_clipboard_format_listener(state->message_window);
    return Removal{removal ? std::nullopt : std::optional(removal.error())};
  });
  if (!removed) {
    clipboard_logger().debug("clipboard listener not removed, message thread gone: {}", platform_error_text(removed.error()));
  } else if (removed->error) {
    clipboard_logger().warn("RemoveClipboardFormatListener failed: {}", os::system_error_text(*removed->error));
  } else {
    clipboard_logger().debug("clipboard listener stopped");
  }
}

bool ClipboardService::clipboard_listener_active() const { return state_->listening; }

std::expected<void, PlatformError> ClipboardService::write_on_thread(ClipboardWrite write) {
  auto done = on_thread<std::monostate>([state = state_, write = std::move(write)]() -> std::expected<std::monostate, PlatformError> {
    QM_TRY(write_clipboard(*state, write));
    return std::monostate{};
  });
  QM_TRY(done);
  return {};
}

std::expected<void, PlatformError> ClipboardService::write_clipboard_text(std::string text, OptOutMode mode) {
  return write_on_thread(text_write(state_->system.clipboard, text, mode));
}

std::expected<void, PlatformError> ClipboardService::write_clipboard_rich(std::string text, RichParts rich,
                                                                          OptOutMode mode) {
  return write_on_thread(rich_write(state_->system.clipboard, text, rich, mode));
}

std::expected<void, PlatformError> ClipboardService::write_clipboard_files(std::vector<std::string> paths,
                                                                           OptOutMode mode) {
  return write_on_thread(files_write(state_->system.clipboard, paths, mode));
}

// The picture is converted here, on the calling thread, before the clipboard is opened.
std::expected<void, PlatformError> ClipboardService::write_clipboard_picture(Bytes png, OptOutMode mode) {
  QM_ASSIGN_OR_RETURN(ClipboardWrite write, picture_write(state_->system.clipboard, png, mode));
  return write_on_thread(std::move(write));
}

std::expected<void, PlatformError> ClipboardService::write_clipboard_content(ClipboardSnapshot snapshot) {
  QM_ASSIGN_OR_RETURN(ClipboardWrite write, snapshot_write(state_->system.clipboard, snapshot));
  if (write.items.empty()) return {};
  return write_on_thread(std::move(write));
}

// The operations the work calls find themselves on the message thread and run at once.
std::expected<void, PlatformError> ClipboardService::in_one_turn(std::move_only_function<void()> work) {
  return run_on_clipboard_thread(*thread_, state_->gate, call_bound_, std::move(work));
}

std::expected<std::optional<ClipboardSnapshot>, PlatformError> ClipboardService::read_clipboard_on_thread() {
  return on_thread<Snapshot>([state = state_]() {
    const ClipboardSystem& system = state->system;
    const MonotonicInstant now = system.clock.steady_now();
    const std::uint64_t owner = system.clipboard.get_clipboard_owner().value_or(0);
    return read_clipboard(*state, owner, system.windows.get_foreground_window(), 0, now);
  });
}

std::expected<std::optional<ClipboardSnapshot>, PlatformError> ClipboardService::read_clipboard_text() {
  return on_thread<Snapshot>([state = state_]() { return read_clipboard_text_now(*state); });
}

}  // namespace qm::platform

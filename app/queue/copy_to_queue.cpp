#include "app/queue/copy_to_queue.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/capture/queue_copy_wait.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_record.h"
#include "app/windows/notice/notice_window.h"
#include "app/windows/notice/show_toast.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/queue/queue_window_record.h"
#include "base/log.h"
#include "core/clipboard/paste_platform.h"
#include "core/settings/settings_store.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/window_facts.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

using namespace std::chrono_literals;

// The copy the keys make must be stored within this of the keys being prepared, and the action
// waits this long after sending them.
constexpr auto kCaptureWindow = 500ms;
constexpr auto kReplyWait = 800ms;

std::string_view toast_key(QueueCopyMode mode, std::string_view copy, std::string_view cut) {
  return mode == QueueCopyMode::Copy ? copy : cut;
}

void toast(const CopyToQueueParts& parts, Toast t) {
  if (parts.show_toast) parts.show_toast(std::move(t));
}

// The program in front runs above this one: its keys would not reach it.
bool foreground_elevated(const CopyToQueueParts& parts) {
  const auto window = foreground_window(parts.popup);
  return window && parts.popup.facts && parts.popup.facts->window_process_above_own(*window);
}

std::optional<std::size_t> monitor_of(const std::vector<core::MonitorArea>& monitors, const core::ScreenRect& rect) {
  const std::int64_t x = rect.x + rect.width / 2;
  const std::int64_t y = rect.y + rect.height / 2;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const core::ScreenRect& m = monitors[i].bounds;
    if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) return i;
  }
  return std::nullopt;
}

// The pinned queue window shows the new entry where the user works, so no toast is needed; a
// screen reader's user hears the toast all the same.
bool queue_window_speaks(const CopyToQueueParts& parts) {
  PopupRecord& popup = parts.popup;
  if (!popup.queue || !popup.queue->pinned.load()) return false;
  if (auto queue = queue_window_visible_rect(popup)) {
    const auto window = foreground_window(popup);
    if (!window || !popup.styles || !popup.screen) return false;
    const auto front = popup.styles->window_rect(*window);
    if (!front || front->width <= 0 || front->height <= 0) return false;
    const auto monitors = popup.screen->list_monitors();
    const auto a = monitor_of(monitors, *queue);
    if (!a || a != monitor_of(monitors, *front)) return false;
  } else {
    const AppSettings settings = parts.state.settings ? parts.state.settings->current_settings() : AppSettings{};
    if (settings.queue_placement != QueuePlacement::Popup && settings.queue_own_monitor != MonitorChoice::ActiveWindow)
      return false;
  }
  return !(parts.state.screen_reader_on && parts.state.screen_reader_on());
}

Toast reply_toast(const std::optional<QueueCopyReply>& reply, QueueCopyMode mode) {
  const Toast nothing{"toast.copyToQueueNothing"};
  if (!reply) return nothing;
  if (const auto* captured = std::get_if<QueueCopyReply::Captured>(&reply->value))
    return Toast{std::string(toast_key(mode, "toast.copiedToQueue", "toast.cutToQueue")),
                 toast_args({{"count", captured->queue_length}})};
  if (std::holds_alternative<QueueCopyReply::InQueue>(reply->value)) return Toast{"toast.copyToQueueAlready"};
  if (const auto* discarded = std::get_if<QueueCopyReply::Discarded>(&reply->value))
    return discarded_clip_toast(discarded->notice);
  return nothing;
}

}  // namespace

void notice_copy_or_cut_to_queue(const CopyToQueueParts& parts, QueueCopyMode mode) {
  if (foreground_elevated(parts)) {
    toast(parts, Toast{std::string(toast_key(mode, "toast.copyToQueueElevated", "toast.cutToQueueElevated"))});
    return;
  }
  const auto& platform = parts.state.platform;
  std::shared_ptr<QueueCopyChannel> channel = parts.wait.expect(parts.wait.now() + kCaptureWindow);
  const bool sent = platform && platform->paste &&
                    (mode == QueueCopyMode::Copy ? platform->paste->send_copy_keys() : platform->paste->send_cut_keys());
  if (!sent) {
    parts.wait.cancel();
    toast(parts, Toast{std::string(toast_key(mode, "toast.copyToQueueFailed", "toast.cutToQueueFailed"))});
    return;
  }
  const auto reply = channel->wait_until(parts.wait.now() + kReplyWait, [&wait = parts.wait] { return wait.now(); });
  const bool queued = reply && std::holds_alternative<QueueCopyReply::Captured>(reply->value);
  if (queued && queue_window_speaks(parts)) {
    if (!parts.withdraw_notice || !parts.withdraw_notice())
      log::get("quillmere_lib::notice").warn("the notice window could not be reached: {}", "it does not exist");
    return;
  }
  toast(parts, reply_toast(reply, mode));
}

void withdraw_notice_for_queue(NoticeRecord& notice) {
  const std::uint64_t shown = notice.sequence.load();
  if (shown == 0 || shown == notice.copied_token.load() || shown == notice.card_token.load() ||
      shown == notice.preview_token.load() || shown == notice.hint_token.load())
    return;
  apply_notice_state(notice, notice.sequence.fetch_add(1) + 1);
}

std::function<void()> queue_copy_hotkey_action(Shell& app, QueueCopyMode mode) {
  return [&app, mode] {
    auto state = app.state().find<AppState>();
    auto popup = app.state().find<PopupRecord>();
    auto capture = app.state().find<CaptureRecord>();
    if (!state || !popup || !capture || !capture->queue_copy) return;
    auto notice = app.state().find<NoticeRecord>();
    notice_copy_or_cut_to_queue({*state, *popup, *capture->queue_copy,
                                 [&app](Toast t) { show_toast(app, std::move(t)); },
                                 [notice] {
                                   if (!notice) return false;
                                   (void)post_notice_job(notice, withdraw_notice_for_queue);  // logs a refusal itself
                                   return true;
                                 }},
                                mode);
  };
}

}  // namespace qm::app

#include "app/capture/capture_follow_ups.h"

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "base/clock.h"
#include "core/capture/capture_host.h"
#include "core/queue/paste_queue.h"
#include "core/settings/settings_store.h"

namespace qm::app {
namespace {

void remove_pruned_from_queue(const CaptureFollowUps& follow_ups, const std::vector<Id>& ids) {
  if (!follow_ups.queue) return;
  for (const Id& id : ids) (void)follow_ups.queue->queue_remove_clip(id);
}

void reply_stored(const CaptureFollowUps& follow_ups, const Clip& clip) {
  auto sender = follow_ups.queue_copy->take();
  if (!sender) return;
  if (!follow_ups.queue) return;
  // Appending notifies the queue's listeners, which send "queue:changed".
  if (!follow_ups.queue->queue_add_if_absent(clip.id)) {
    (*sender)({QueueCopyReply::InQueue{}});
    return;
  }
  (*sender)({QueueCopyReply::Captured{follow_ups.queue->queue_len()}});
}

void on_refused(const CaptureFollowUps& follow_ups, const ClipboardSnapshot& snapshot,
                const PrivacyDecision& decision) {
  const AppSettings settings = follow_ups.settings ? follow_ups.settings->current_settings() : AppSettings{};
  const auto notice = discard_notice_for(snapshot, decision, settings);
  const TimeMs change_time =
      std::chrono::duration_cast<std::chrono::milliseconds>(snapshot.captured_at.time_since_epoch()).count();
  const bool toast = notice && follow_ups.refusals->note(*notice, change_time);
  if (auto sender = follow_ups.queue_copy->take()) {
    if (notice) (*sender)({QueueCopyReply::Discarded{*notice}});
    else (*sender)({QueueCopyReply::NotDiscarded{}});
    return;
  }
  if (toast && settings.notify_discarded_copies && follow_ups.show_discard_toast) follow_ups.show_discard_toast(*notice);
}

}  // namespace

void register_capture_follow_ups(CaptureHost& host, const CaptureFollowUps& follow_ups) {
  host.add_pruned_id_listener([follow_ups](const std::vector<Id>& ids) { remove_pruned_from_queue(follow_ups, ids); });
  host.add_pruned_clip_listener([follow_ups](const std::vector<Clip>& clips) {
    if (follow_ups.clear_received_files) follow_ups.clear_received_files(clips);
  });
  host.add_clip_listener([follow_ups](const Clip& clip) {
    if (follow_ups.cache_app_icon) follow_ups.cache_app_icon(clip);
  });
  host.add_clip_listener([follow_ups](const Clip& clip) { reply_stored(follow_ups, clip); });
  // A failed emit is dropped: the pages query again at the next change.
  host.add_clip_listener([shell = follow_ups.shell](const Clip&) {
    if (shell) (void)shell->emit(EventTarget::all(), "clips:changed", nullptr);
  });
  host.add_capture_listener([follow_ups](const ClipboardSnapshot& snapshot, const PrivacyDecision& decision) {
    on_refused(follow_ups, snapshot, decision);
  });
}

}  // namespace qm::app

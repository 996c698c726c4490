#include "app/sync/node_events.h"

#include <algorithm>

#include "app/capture/capture_record.h"
#include "app/capture/clip_deletions.h"
#include "app/dispatch/library_events.h"
#include "app/queue/queue_view.h"
#include "app/state/app_state.h"
#include "app/sync/device_senders.h"
#include "app/sync/device_sessions.h"
#include "app/sync/fetch_server.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_run.h"
#include "app/sync/sync_view.h"
#include "base/utf8.h"
#include "core/capture/capture_host.h"
#include "core/clipboard/paste_platform.h"
#include "core/queue/paste_queue.h"
#include "core/store/sync/sync_rows.h"
#include "core/sync/device_messages.h"
#include "runtime/bounded_channel.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/node/relay_url.h"
#include "sync_lan/node/session_rules.h"

namespace qm::app {

namespace {

std::optional<PairedDevice> paired_device(const SyncRun& run, std::string_view device_id) {
  std::shared_lock lock(run.paired->lock);
  for (const auto& device : run.paired->devices)
    if (device.id == device_id) return device;
  return std::nullopt;
}

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

void store_announced_relay(SyncRun& run, const sync_lan::SessionOpened& opened) {
  if (!opened.relay_url) return;
  auto lan = run.lan.lock();
  if (!lan) return;
  {
    std::shared_lock lock(lan->relay_lock);
    if (!lan->relay_url) return;
  }
  auto allowed = sync_lan::allowed_relay_url(*opened.relay_url, run.parts->default_relay_url, {});
  if (!allowed) return;
  auto device = paired_device(run, opened.device_id);
  if (!device || device->relay_url == allowed) return;
  if (auto stored = set_sync_device_relay(*run.parts->store, opened.device_id, *allowed); !stored) {
    sync_lan_log().debug("sync: a relay could not be stored: {}", stored.error().text());
    return;
  }
  reload_paired_devices(*run.paired, *run.parts->store);
}

// The wake handle the device presented is kept; one of another form counts as none.
void store_wake_handle(SyncRun& run, const sync_lan::SessionOpened& opened) {
  std::optional<std::pair<std::string, std::string>> wake;
  if (opened.wake && sync_lan::is_wake_handle_form(*opened.wake)) wake.emplace(opened.wake->id, opened.wake->ring_secret);
  if (auto kept = keep_sync_device_wake(*run.parts->store, opened.device_id, wake); !kept)
    log::get("quillmere_lib::wake_ring").debug("sync: a wake handle could not be stored: {}", kept.error().text());
}

void store_new_name(SyncRun& run, const std::string& device_id) {
  std::string name;
  {
    std::lock_guard lock(run.node->session_lock);
    auto found = run.node->sessions.find(device_id);
    if (found == run.node->sessions.end()) return;
    name = found->second.name;
  }
  if (is_blank(name)) return;
  auto device = paired_device(run, device_id);
  if (!device || device->shown.name == name) return;
  auto renamed = rename_sync_device(*run.parts->store, device_id, name);
  if (!renamed) {
    sync_lan_log().debug("sync: a device's new name could not be stored: {}", renamed.error().text());
    return;
  }
  if (!*renamed) return;
  reload_paired_devices(*run.paired, *run.parts->store);
  run.emit_sync_changed();
}

}  // namespace

void queue_replies(SyncRun& run, const std::string& device_id, ReplyBatch batch) {
  DeviceWork& work = *run.work;
  std::optional<ReplyQueue> stopped;
  {
    std::lock_guard lock(work.reply_lock);
    auto found = work.reply_queues.find(device_id);
    if (found != work.reply_queues.end() && !found->second.sender->is_closed()) {
      if (found->second.sender->try_send(std::move(batch))) return;
      stopped = std::move(found->second);
      work.reply_queues.erase(found);
    } else {
      auto channel = runtime::make_bounded_channel<ReplyBatch>(kReplyQueueBatches);
      (void)channel.sender.try_send(std::move(batch));
      ReplyQueue queue{std::make_shared<runtime::BoundedSender<ReplyBatch>>(std::move(channel.sender)),
                       runtime::spawn_abortable(run.runtime(),
                                                run_reply_writer(run.node, device_id, std::move(channel.receiver)))};
      work.reply_queues.insert_or_assign(device_id, std::move(queue));
      return;
    }
  }
  stopped->writer.abort();
  stopped.reset();
  sync_lan_log().debug("sync: a device stopped reading its replies");
  sync_lan::drop_device_connection(*run.node, device_id);
}

void admit_fetch(SyncRun& run, const std::string& device_id, FetchJob job) {
  DeviceWork& work = *run.work;
  const FetchPair pair{job.key, job.index};
  {
    std::lock_guard lock(work.active_lock);
    auto& active = work.active_fetches[device_id];
    if (active.contains(pair)) return;
    if (active.size() >= kMaxActiveFetches) {
      sync_lan_log().debug("sync: a phone asked for more than {} transfers at once", kMaxActiveFetches);
      runtime::spawn(run.runtime(), send_busy_answer(run.node, device_id, std::move(job.key), job.index));
      return;
    }
    active.insert(pair);
  }
  std::lock_guard lock(work.fetch_queue_lock);
  auto found = work.fetch_queues.find(device_id);
  if (found != work.fetch_queues.end() && found->second->try_send(std::move(job))) return;
  // No queue yet, or its server ended: a new queue and server. The queue holds as many jobs as
  // may be admitted, so an open one never refuses.
  auto channel = runtime::make_bounded_channel<FetchJob>(kMaxActiveFetches);
  (void)channel.sender.try_send(std::move(job));
  runtime::spawn(run.runtime(), serve_fetches(device_id, run.work, run.node, std::move(channel.receiver)));
  work.fetch_queues.insert_or_assign(device_id,
                                     std::make_shared<runtime::BoundedSender<FetchJob>>(std::move(channel.sender)));
}

void put_received_clip_on_clipboard(AppState& state, CaptureRecord& capture, const ClipboardItem& item) {
  if (!state.platform || !state.platform->paste) return;
  PasteContent content;
  std::optional<Id> text_clip;
  Id clip_id;
  if (const auto* text = std::get_if<ClipboardItem::Text>(&item.value)) {
    content = paste_content::Text{text->text};
    text_clip = clip_id = text->clip_id;
  } else if (const auto* picture = std::get_if<ClipboardItem::Picture>(&item.value)) {
    content = paste_content::Picture{picture->png};
    clip_id = picture->clip_id;
  } else {
    const auto& files = std::get<ClipboardItem::Files>(item.value);
    std::vector<std::string> paths;
    for (const auto& path : files.paths) paths.push_back(path.string());
    content = paste_content::Files{std::move(paths)};
    clip_id = files.clip_id;
  }
  // Private: the opt-out formats keep it out of the system's history and cloud, and the paste
  // service remembers the write as the program's own, so capture does not store it again.
  auto written = state.platform->paste->write_for_paste(std::move(content), OptOutMode::HistoryAndCloud);
  if (!written) {
    sync_lan_log().warn("sync: a received clip could not go on the clipboard: {}", platform_error_text(written.error()));
    return;
  }
  if (!capture.host) return;
  capture.host->set_current_clip(text_clip);
  capture.host->publish_capture_status(clip_id, false);
}

void delete_removed_clip(AppState& state, CaptureRecord& capture, Shell& shell, const Id& clip) {
  auto deleted = delete_clip_and_tidy(state, capture, clip);
  if (!deleted) {
    sync_lan_log().warn("sync: a clip a phone removed could not be deleted: {}", deleted.error());
    return;
  }
  emit_library_changed(shell, true, false);
  if (deleted->queue_changed) (void)emit_queue_changed(shell, build_queue_view(state));
}

void handle_sync_message(const std::shared_ptr<SyncRun>& run, const std::string& device_id, sync::Message message,
                         TimeMs now, const OfferLimits& limits) {
  if (const auto* cancel = std::get_if<sync::CancelFetch>(&message)) {
    record_cancel(*run->work, device_id, {cancel->key, cancel->index});
    return;
  }
  const auto device = paired_device(*run, device_id);
  const std::string name = device ? device->shown.name : std::string();
  auto outcome = handle_device_message(*run->peers, *run->parts->store, run->own_device_id, device_id, name,
                                       std::move(message), now, limits);
  if (!outcome) {
    sync_lan_log().warn("sync: a message could not be handled: {}", outcome.error().text());
    return;
  }
  if (!outcome->replies.empty()) queue_replies(*run, device_id, std::move(outcome->replies));
  if (outcome->outgoing_file) admit_fetch(*run, device_id, std::move(*outcome->outgoing_file));
  Shell* shell = run->parts->shell;
  if (outcome->clipboard_item && run->state && run->capture) {
    run->runtime().post_blocking([state = run->state, capture = run->capture, item = std::move(*outcome->clipboard_item)] {
      put_received_clip_on_clipboard(*state, *capture, item);
    });
  }
  if (outcome->queue_clip && run->state && run->state->paste_queue) run->state->paste_queue->queue_add_if_absent(*outcome->queue_clip);
  if (outcome->remove_clip && run->state && run->capture && shell) {
    run->runtime().post_blocking([state = run->state, capture = run->capture, shell, clip = *outcome->remove_clip] {
      delete_removed_clip(*state, *capture, *shell, clip);
    });
  }
  if (outcome->clips_changed && shell) emit_library_changed(*shell, true, false);
}

void on_session_opened(SyncRun& run, const sync_lan::SessionOpened& opened) {
  store_announced_relay(run, opened);
  store_wake_handle(run, opened);
  store_new_name(run, opened.device_id);
  start_device_session(run, opened.device_id);
  // A phone asks for its catch-up itself; a paired computer is a program like this one, which
  // offers its clips only to a device that asked, so it is asked here.
  const auto device = paired_device(run, opened.device_id);
  if (!device || device->kind_flag) return;
  OutgoingPairs ask;
  ask.emplace_back(opened.device_id, sync::CatchUp{});
  runtime::spawn(run.runtime(), send_changes(run.node, std::move(ask)));
}

void handle_node_event(const std::shared_ptr<SyncRun>& run, sync_lan::NodeEvent event) {
  if (auto* received = std::get_if<sync_lan::MessageReceived>(&event)) {
    handle_sync_message(run, received->device_id, std::move(received->message), run->now(), run->offer_limits());
  } else if (const auto* opened = std::get_if<sync_lan::SessionOpened>(&event)) {
    on_session_opened(*run, *opened);
  } else if (const auto* closed = std::get_if<sync_lan::SessionClosed>(&event)) {
    start_device_session(*run, closed->device_id);
  } else {
    run->emit_sync_changed();
  }
}

runtime::Task<void> run_node_events(std::shared_ptr<SyncRun> run,
                                    std::unique_ptr<runtime::BoundedReceiver<sync_lan::NodeEvent>> events) {
  while (std::optional<sync_lan::NodeEvent> event = co_await events->receive()) handle_node_event(run, std::move(*event));
}

}  // namespace qm::app

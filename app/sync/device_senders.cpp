#include "app/sync/device_senders.h"

#include "app/state/app_state.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_run.h"
#include "base/log.h"
#include "core/capture/capture_host.h"
#include "core/store/sqlite_clip_store.h"
#include "core/sync/sync_feed.h"
#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "sync_lan/node/node_session.h"

namespace qm::app {

namespace {

runtime::Task<void> send_pairs(std::shared_ptr<sync_lan::SyncNode> node, OutgoingPairs pairs, bool clipboard) {
  for (auto& [device_id, message] : pairs) {
    auto sent = co_await sync_lan::exchange_with_timeout(node, device_id, std::move(message));
    if (sent) continue;
    if (clipboard) {
      sync_lan_log().debug("sync: the clipboard state could not be sent: {}", sent.error().text());
    } else {
      sync_lan_log().debug("sync: a change could not be sent: {}", sent.error().text());
    }
  }
}

}  // namespace

runtime::Task<void> send_changes(std::shared_ptr<sync_lan::SyncNode> node, OutgoingPairs pairs) {
  co_await send_pairs(std::move(node), std::move(pairs), false);
}

runtime::Task<void> send_clipboard_state(std::shared_ptr<sync_lan::SyncNode> node, OutgoingPairs pairs) {
  co_await send_pairs(std::move(node), std::move(pairs), true);
}

runtime::Task<void> send_busy_answer(std::shared_ptr<sync_lan::SyncNode> node, std::string device_id,
                                     std::string key, std::uint32_t index) {
  sync::Message busy = sync::FetchFailed{std::move(key), index, sync::FetchFailReason::Gone};
  auto sent = co_await sync_lan::exchange_with_timeout(std::move(node), std::move(device_id), std::move(busy));
  if (!sent) sync_lan_log().debug("sync: a busy answer could not be sent: {}", sent.error().text());
}

runtime::Task<void> run_reply_writer(std::shared_ptr<sync_lan::SyncNode> node, std::string device_id,
                                     runtime::BoundedReceiver<ReplyBatch> queue) {
  while (std::optional<ReplyBatch> batch = co_await queue.receive()) {
    for (auto& message : *batch) {
      auto sent = co_await sync_lan::exchange_with_timeout(node, device_id, std::move(message));
      if (!sent) sync_lan_log().debug("sync: a reply could not be sent: {}", sent.error().text());
    }
  }
}

ClipboardState clipboard_state_of(const CaptureStatus& status) {
  if (status.current_clip) return {ClipboardState::Kind::Clip, status.current_clip};
  if (status.clipboard_empty) return {ClipboardState::Kind::Empty, std::nullopt};
  return {ClipboardState::Kind::Private, std::nullopt};
}

void sync_on_clipboard_change(SyncLan& lan, const CaptureHost& capture) {
  std::shared_ptr<SyncRun> run;
  {
    std::lock_guard lock(lan.running_lock);
    if (!lan.running || !lan.running->run) return;
    run = lan.running->run;
  }
  const ClipboardState state = clipboard_state_of(capture.published_status());
  const TimeMs now = run->now();
  const OfferLimits limits = run->offer_limits();
  auto told = broadcast_clipboard_state(*run->peers, *run->parts->store, run->own_device_id, state, now, limits);
  if (!told) {
    sync_lan_log().warn("sync: the clipboard state could not be read: {}", told.error().text());
    return;
  }
  if (told->empty()) return;
  OutgoingPairs pairs;
  pairs.reserve(told->size());
  for (auto& [device_id, message] : *told) pairs.emplace_back(std::move(device_id), std::move(message));
  runtime::spawn(run->runtime(), send_clipboard_state(run->node, std::move(pairs)));
}

void add_sync_clipboard_listener(CaptureHost& capture, std::weak_ptr<SyncLan> lan) {
  capture.add_clip_listener([&capture, lan = std::move(lan)](const Clip&) {
    if (auto held = lan.lock()) sync_on_clipboard_change(*held, capture);
  });
}

}  // namespace qm::app

#pragma once

// The senders that carry sync messages to paired devices, one message at a time through the
// node, none waiting for an answer or trying again: a failed send is logged at debug level and
// the sender goes on with its next message.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/sync/device_work.h"
#include "core/capture/capture_status.h"
#include "core/sync/sync_relay.h"
#include "runtime/task_fwd.h"
#include "sync_lan/node/sync_node.h"
#include "sync_protocol/messages/message.h"

namespace qm {
class CaptureHost;
}

namespace qm::app {

struct SyncLan;

using OutgoingPairs = std::vector<std::pair<std::string, sync::Message>>;

// The changes `on_clips_changed` worked out, in list order; ends after the last.
runtime::Task<void> send_changes(std::shared_ptr<sync_lan::SyncNode> node, OutgoingPairs pairs);
// The same for the clipboard states of `sync_on_clipboard_change`, with its own log text.
runtime::Task<void> send_clipboard_state(std::shared_ptr<sync_lan::SyncNode> node, OutgoingPairs pairs);
// Refuses a fetch while the device has its limit of fetches: "fetchFailed" with "gone".
runtime::Task<void> send_busy_answer(std::shared_ptr<sync_lan::SyncNode> node, std::string device_id,
                                     std::string key, std::uint32_t index);
// Sends the device's reply batches in the order they were queued; ends when the queue is closed
// and empty.
runtime::Task<void> run_reply_writer(std::shared_ptr<sync_lan::SyncNode> node, std::string device_id,
                                     runtime::BoundedReceiver<ReplyBatch> queue);

// What the clipboard holds as devices are told: the stored clip, nothing at all, or something
// that was not stored.
ClipboardState clipboard_state_of(const CaptureStatus& status);

// After each stored clip: while sync runs, every device with a live session that is to hear of
// the clipboard's new state gets its "clipboardNow" from a task of its own. Returns at once,
// reading neither the store nor the settings, while sync does not run.
void sync_on_clipboard_change(SyncLan& lan, const CaptureHost& capture);

// Puts `sync_on_clipboard_change` among the capture host's clips-stored listeners, once at
// start-up; the record is held weakly.
void add_sync_clipboard_listener(CaptureHost& capture, std::weak_ptr<SyncLan> lan);

}  // namespace qm::app

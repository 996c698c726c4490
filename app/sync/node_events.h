#pragma once

// The task that consumes the node's events: a device's stored facts kept up to date when its
// session opens, the app side of its session started and ended, the sync page refreshed when a
// path changes, and every message a device sends acted on.

#include <memory>
#include <string>

#include "app/sync/device_work.h"
#include "base/clock.h"
#include "core/sync/sync_relay.h"
#include "core/sync/sync_start.h"
#include "runtime/channels_fwd.h"
#include "runtime/task_fwd.h"
#include "sync_lan/node/node_event.h"

namespace qm::app {

struct AppState;
struct CaptureRecord;
class Shell;
struct SyncRun;

// What the applier gives for one message; the one type serves both names.
using MessageOutcome = RelayOutcome;

// Events one at a time, in the node's order, until the channel closes.
runtime::Task<void> run_node_events(std::shared_ptr<SyncRun> run,
                                    std::unique_ptr<runtime::BoundedReceiver<sync_lan::NodeEvent>> events);

// One event; what it starts runs on its own.
void handle_node_event(const std::shared_ptr<SyncRun>& run, sync_lan::NodeEvent event);

// The relay the device announced, its new name, then its session.
void on_session_opened(SyncRun& run, const sync_lan::SessionOpened& opened);

// One message of a device: a "cancelFetch" is recorded; any other goes through the applier, and
// its outcome is acted on: replies queued to the device's writer, a fetch admitted to its fetch
// server, a received clip put on the clipboard, a clip queued or deleted, the windows told.
void handle_sync_message(const std::shared_ptr<SyncRun>& run, const std::string& device_id, sync::Message message,
                         TimeMs now, const OfferLimits& limits);

// The replies to one message queued as one batch to the device's writer (made when it has none
// or its queue closed); a device with 256 batches unread has stopped reading: its writer is
// stopped, its connection dropped and the batch discarded.
void queue_replies(SyncRun& run, const std::string& device_id, ReplyBatch batch);

// A fetch admitted to the device's fetch server (made when it has none or it ended); a repeat of
// an admitted item is ignored, one past the limit answered "gone" as busy.
void admit_fetch(SyncRun& run, const std::string& device_id, FetchJob job);

// Blocking: the received clip written to the clipboard as the program's own, private write, and
// the capture status told what the clipboard now holds.
void put_received_clip_on_clipboard(AppState& state, CaptureRecord& capture, const ClipboardItem& item);

// Blocking: the clip a device removed deleted as the popup's delete does; the windows told.
void delete_removed_clip(AppState& state, CaptureRecord& capture, Shell& shell, const Id& clip);

}  // namespace qm::app

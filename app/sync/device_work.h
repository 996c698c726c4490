#pragma once

// The per-device work of a running sync: each device's reply queue and its writer, its fetch
// queue, the fetches it has admitted and the fetches it called off. Each table has a lock of its
// own; no operation holds two.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/sync/sync_relay.h"
#include "runtime/channels_fwd.h"
#include "runtime/task_handle.h"
#include "sync_protocol/messages/message.h"

namespace qm::app {

// One fetch to serve: the clip's key and the item's index as the device named them, and where the
// item's bytes are (a file by its path, or bytes held in memory). The applier's outgoing file.
using FetchJob = OutgoingFile;
using FetchSource = decltype(OutgoingFile::source);

// The replies to one incoming message, sent in order.
using ReplyBatch = std::vector<sync::Message>;

// Batches a device's reply queue holds; one more means the device stopped reading.
inline constexpr std::size_t kReplyQueueBatches = 256;
// Fetches a device may have queued or being served at once.
inline constexpr std::size_t kMaxActiveFetches = 16;

struct FetchPair {
  std::string key;
  std::uint32_t index = 0;
  auto operator<=>(const FetchPair&) const = default;
};

struct ReplyQueue {
  std::shared_ptr<runtime::BoundedSender<ReplyBatch>> sender;
  runtime::TaskHandle writer;
};

struct DeviceWork {
  std::mutex reply_lock;
  std::map<std::string, ReplyQueue, std::less<>> reply_queues;

  // The queue is bounded by the admission limit: a job is queued only after its pair was
  // admitted to `active_fetches`, and its pair leaves only once the job was taken out.
  std::mutex fetch_queue_lock;
  std::map<std::string, std::shared_ptr<runtime::BoundedSender<FetchJob>>, std::less<>> fetch_queues;

  std::mutex active_lock;
  std::map<std::string, std::set<FetchPair>, std::less<>> active_fetches;

  std::mutex cancelled_lock;
  std::set<std::tuple<std::string, std::string, std::uint32_t>> cancelled_fetches;
};

// Forgets the device's work: its reply writer stopped with its queued batches, its fetch queue
// closed, its admitted fetches and its cancel marks dropped.
void cancel_device_work(DeviceWork& work, const std::string& device_id);

// The end of a fetch: its pair leaves the admitted fetches and a cancel mark for it goes too, so
// a cancel that came late cannot end a later fetch of the same item.
void end_fetch(DeviceWork& work, const std::string& device_id, const FetchPair& pair);

// Whether the fetch was called off; the mark is consumed.
bool take_cancel(DeviceWork& work, const std::string& device_id, const FetchPair& pair);

// A "cancelFetch": recorded only while a fetch of that item is queued or being served.
void record_cancel(DeviceWork& work, const std::string& device_id, const FetchPair& pair);

bool fetch_is_active(DeviceWork& work, const std::string& device_id, const FetchPair& pair);

}  // namespace qm::app

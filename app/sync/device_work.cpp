#include "app/sync/device_work.h"

#include <optional>

#include "runtime/bounded_channel.h"

namespace qm::app {

void cancel_device_work(DeviceWork& work, const std::string& device_id) {
  std::optional<ReplyQueue> replies;
  {
    std::lock_guard lock(work.reply_lock);
    if (auto found = work.reply_queues.find(device_id); found != work.reply_queues.end()) {
      replies = std::move(found->second);
      work.reply_queues.erase(found);
    }
  }
  if (replies) replies->writer.abort();
  std::shared_ptr<runtime::BoundedSender<FetchJob>> fetches;
  {
    std::lock_guard lock(work.fetch_queue_lock);
    if (auto found = work.fetch_queues.find(device_id); found != work.fetch_queues.end()) {
      fetches = std::move(found->second);
      work.fetch_queues.erase(found);
    }
  }
  fetches.reset();
  {
    std::lock_guard lock(work.active_lock);
    work.active_fetches.erase(device_id);
  }
  std::lock_guard lock(work.cancelled_lock);
  std::erase_if(work.cancelled_fetches, [&](const auto& mark) { return std::get<0>(mark) == device_id; });
}

bool fetch_is_active(DeviceWork& work, const std::string& device_id, const FetchPair& pair) {
  std::lock_guard lock(work.active_lock);
  auto found = work.active_fetches.find(device_id);
  return found != work.active_fetches.end() && found->second.contains(pair);
}

void end_fetch(DeviceWork& work, const std::string& device_id, const FetchPair& pair) {
  {
    std::lock_guard lock(work.active_lock);
    if (auto found = work.active_fetches.find(device_id); found != work.active_fetches.end()) {
      found->second.erase(pair);
      if (found->second.empty()) work.active_fetches.erase(found);
    }
  }
  std::lock_guard lock(work.cancelled_lock);
  work.cancelled_fetches.erase({device_id, pair.key, pair.index});
}

bool take_cancel(DeviceWork& work, const std::string& device_id, const FetchPair& pair) {
  std::lock_guard lock(work.cancelled_lock);
  return work.cancelled_fetches.erase({device_id, pair.key, pair.index}) > 0;
}

void record_cancel(DeviceWork& work, const std::string& device_id, const FetchPair& pair) {
  if (!fetch_is_active(work, device_id, pair)) return;
  {
    std::lock_guard lock(work.cancelled_lock);
    work.cancelled_fetches.insert({device_id, pair.key, pair.index});
  }
  // The fetch may have ended between the look and the mark; its end clears marks only after it
  // left the table, so a second look settles it.
  if (!fetch_is_active(work, device_id, pair)) {
    std::lock_guard lock(work.cancelled_lock);
    work.cancelled_fetches.erase({device_id, pair.key, pair.index});
  }
}

}  // namespace qm::app

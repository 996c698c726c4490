#include "core/sync/sync_relay.h"

#include <algorithm>
#include <system_error>

#include "sync_protocol/parts/item_parts.h"

namespace qm {

IncomingTransfer::IncomingTransfer() = default;
IncomingTransfer::~IncomingTransfer() = default;
IncomingTransfer::IncomingTransfer(IncomingTransfer&&) noexcept = default;
IncomingTransfer& IncomingTransfer::operator=(IncomingTransfer&&) noexcept = default;

void SentAsMap::put(const Id& clip_id, std::string device_id, std::string key) {
  entries_.insert_or_assign(std::pair(clip_id, std::move(device_id)), std::move(key));
}

std::optional<std::string> SentAsMap::find(const Id& clip_id, std::string_view device_id) const {
  auto found = entries_.find(std::pair(clip_id, std::string(device_id)));
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

bool take_queue_key(SyncRelay& relay, std::string_view device_id, std::string_view key) {
  std::lock_guard lock(relay.peers_lock);
  auto peer = relay.peers.find(device_id);
  if (peer == relay.peers.end()) return false;
  return std::erase(peer->second.queue_keys, key) > 0;
}

RelayOutcome refuse_clip(SyncRelay& relay, std::string_view device_id, std::uint16_t protocol, std::string_view key,
                         sync::RefuseReason reason) {
  if (reason != sync::RefuseReason::Damaged) take_queue_key(relay, device_id, key);
  RelayOutcome outcome;
  if (protocol >= 9) outcome.replies.push_back(sync::Refused{std::string(key), reason});
  return outcome;
}

void discard_incoming_files(IncomingTransfer& transfer) {
  transfer.current.reset();
  for (const auto& path : transfer.written) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  transfer.written.clear();
}

}  // namespace qm

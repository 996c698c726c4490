#include "core/sync/incoming_transfers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <utility>

#include "base/log.h"
#include "sync_protocol/parts/content_digest.h"
#include "sync_protocol/parts/item_parts.h"

namespace qm {
namespace {

log::Logger& relay_log() { return log::get("quillmere_core::sync_relay"); }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

IncomingTransfer transfer_for(std::string key, const sync::ClipContent& content) {
  IncomingTransfer transfer;
  transfer.key = std::move(key);
  if (const auto* picture = std::get_if<sync::PictureContent>(&content)) {
    transfer.kind = picture->format == sync::PictureFormat::Jpeg ? IncomingTransfer::Kind::Jpeg
                                                                 : IncomingTransfer::Kind::Png;
    transfer.limit = kMaxPictureBytes;
    transfer.files.push_back({picture->bytes, "", picture->digest});
  } else if (const auto* files = std::get_if<sync::FilesContent>(&content)) {
    transfer.kind = IncomingTransfer::Kind::Files;
    transfer.limit = kMaxFileListBytes;
    for (const auto& file : files->files) transfer.files.push_back({file.bytes, file.name, file.digest});
  }
  return transfer;
}

bool over_limits(const sync::ClipContent& content) {
  if (const auto* picture = std::get_if<sync::PictureContent>(&content)) return picture->bytes > kMaxPictureBytes;
  const auto& files = std::get<sync::FilesContent>(content).files;
  if (files.size() > kMaxTransferFiles) return true;
  std::uint64_t announced = 0;
  for (const auto& file : files) announced = saturating_add(announced, file.bytes.value_or(0));
  return announced > kMaxFileListBytes;
}

sync::RefuseReason reason_for(sync::PartError::Kind kind) {
  switch (kind) {
    case sync::PartError::Kind::OverLimit:
      return sync::RefuseReason::TooLarge;
    case sync::PartError::Kind::FileError:
      return sync::RefuseReason::Failed;
    case sync::PartError::Kind::OutOfOrder:
    case sync::PartError::Kind::NotBase64:
    case sync::PartError::Kind::DigestMismatch:
      break;
  }
  return sync::RefuseReason::Damaged;
}

// The refusal of a transfer the caller already took out of the device's entry and discarded,
// with the peer-table lock held: the queue key is taken here, under the same lock.
RelayOutcome refuse_locked(PeerState* peer, std::uint16_t protocol, const std::string& key, sync::RefuseReason reason) {
  if (peer && reason != sync::RefuseReason::Damaged) std::erase(peer->queue_keys, key);
  RelayOutcome outcome;
  if (protocol >= 9) outcome.replies.push_back(sync::Refused{key, reason});
  return outcome;
}

}  // namespace

std::expected<void, std::error_code> open_next_file(SyncRelay& relay, IncomingTransfer& transfer) {
  std::filesystem::path folder;
  {
    std::lock_guard lock(relay.folders_lock);
    folder = relay.folders.received;
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(error);
  const auto path = folder / (".part-" + id_text(Id::random_v4()));
  // A new random name: made exclusively, so nothing already there is ever followed or emptied.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  transfer.written.push_back(path);
  transfer.current =
      std::make_unique<sync::PartJoiner>(fd, transfer.key, transfer.index, transfer.files.at(transfer.index).digest);
  return {};
}

bool start_transfer(SyncRelay& relay, std::string_view device_id, std::string key, const sync::ClipContent& content) {
  IncomingTransfer transfer = transfer_for(std::move(key), content);
  std::lock_guard lock(relay.peers_lock);
  auto peer = relay.peers.find(device_id);
  if (peer == relay.peers.end()) return true;
  if (peer->second.incoming) {
    discard_incoming_files(*peer->second.incoming);
    peer->second.incoming.reset();
  }
  const bool complete = !transfer.files.empty() &&
                        std::all_of(transfer.files.begin(), transfer.files.end(), [](const FileSlot& s) { return s.digest; });
  if (!complete) return false;
  if (!open_next_file(relay, transfer)) {
    discard_incoming_files(transfer);
    return false;
  }
  peer->second.incoming = std::move(transfer);
  return true;
}

RelayOutcome receive_announced_clip(SyncRelay& relay, std::string_view device_id, std::uint16_t protocol,
                                    const sync::SyncClip& clip) {
  if (!sync::key_matches_content(clip)) {
    return refuse_clip(relay, device_id, protocol, clip.key, sync::RefuseReason::Failed);
  }
  if (over_limits(clip.content)) return refuse_clip(relay, device_id, protocol, clip.key, sync::RefuseReason::TooLarge);
  if (!start_transfer(relay, device_id, clip.key, clip.content)) {
    return refuse_clip(relay, device_id, protocol, clip.key, sync::RefuseReason::Failed);
  }
  return {};
}

PartReceipt receive_part(SyncRelay& relay, std::string_view device_id, std::uint16_t protocol, const sync::Part& part) {
  std::lock_guard lock(relay.peers_lock);
  auto found = relay.peers.find(device_id);
  if (found == relay.peers.end() || !found->second.incoming) return {};
  PeerState& peer = found->second;
  IncomingTransfer transfer = std::move(*peer.incoming);
  peer.incoming.reset();
  auto refuse = [&](sync::RefuseReason reason) {
    discard_incoming_files(transfer);
    return PartReceipt{refuse_locked(&peer, protocol, transfer.key, reason), std::nullopt};
  };
  if (part.key != transfer.key || part.index != transfer.index || !transfer.current) {
    return refuse(sync::RefuseReason::Damaged);
  }
  auto accepted = sync::accept_part(*transfer.current, part);
  const std::uint64_t received = !accepted ? 0 : *accepted ? **accepted : transfer.current->received();
  if (saturating_add(transfer.finished_bytes, received) > transfer.limit) return refuse(sync::RefuseReason::TooLarge);
  if (!accepted) {
    relay_log().debug("sync: a transfer from a phone broke: {}", accepted.error().text);
    return refuse(reason_for(accepted.error().kind));
  }
  if (!*accepted) {
    peer.incoming = std::move(transfer);
    return {};
  }
  transfer.finished_bytes += **accepted;
  transfer.current.reset();
  ++transfer.index;
  if (transfer.index < transfer.files.size()) {
    if (!open_next_file(relay, transfer)) return refuse(sync::RefuseReason::Failed);
    peer.incoming = std::move(transfer);
    return {};
  }
  return {RelayOutcome{}, std::move(transfer)};
}

}  // namespace qm

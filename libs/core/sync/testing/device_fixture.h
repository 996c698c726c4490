#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/store_error.h"
#include "core/crypto/blob_files.h"
#include "core/store/testing/open_store.h"
#include "core/sync/device_messages.h"
#include "core/sync/sync_relay.h"
#include "sync_protocol/messages/message.h"

namespace qm {
// Readable failures: the replies as their message texts, then what else the outcome holds.
void PrintTo(const RelayOutcome& outcome, std::ostream* out);
}  // namespace qm

namespace qm::testing {

// A picture or file list as a phone announces it: the key is its content digest.
sync::SyncClip announced_clip(sync::ClipContent content);
sync::SyncClip announced_picture(sync::PictureFormat format, ByteView bytes);
sync::SyncClip announced_files(const std::vector<std::pair<std::string, Bytes>>& files);
sync::SyncClip text_clip(std::string text);

// The item's parts of at most `size` bytes, the last one marked.
std::vector<sync::Part> parts_of(const std::string& key, std::uint32_t index, ByteView bytes,
                                 std::size_t size = 262144);

// A real store, blob files and a relay with two live devices: "phone" (protocol 10) and "old"
// (protocol 8), the received-files folder in the data folder.
class DeviceFixture : public ::testing::Test {
 protected:
  DeviceFixture();

  std::filesystem::path received() const { return store_.data_dir() / "received"; }
  PeerState& peer(const std::string& device = "phone") { return relay_.peers.at(device); }
  void add_device(const std::string& device, std::uint16_t protocol);

  std::expected<RelayOutcome, StoreError> handle(sync::Message message, const std::string& device = "phone");
  // The announcement and every part of every file; the outcome of the last message.
  RelayOutcome transfer(const sync::SyncClip& clip, const std::vector<Bytes>& files,
                        const std::string& device = "phone");
  // The entries of a folder, by name; none when it does not exist.
  static std::vector<std::string> names_in(const std::filesystem::path& folder);
  std::int64_t clip_count() { return store_.integer("SELECT COUNT(*) FROM clips"); }

  OpenStore store_;
  std::shared_ptr<BlobFiles> blobs_;
  SyncRelay relay_;
  ShareSettings share_;
};

}  // namespace qm::testing

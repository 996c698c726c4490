#include "core/sync/testing/device_fixture.h"

#include <algorithm>

#include "base/base64.h"
#include "sync_protocol/parts/content_digest.h"

namespace qm {

void PrintTo(const RelayOutcome& outcome, std::ostream* out) {
  *out << "{replies:";
  for (const auto& message : outcome.replies) *out << " " << sync::encode_message(message);
  if (outcome.outgoing_file) {
    *out << " outgoing " << outcome.outgoing_file->key << "/" << outcome.outgoing_file->index;
    if (const auto* path = std::get_if<std::filesystem::path>(&outcome.outgoing_file->source)) *out << " " << *path;
  }
  if (outcome.clipboard_item) *out << " clipboard item " << outcome.clipboard_item->value.index();
  if (outcome.clips_changed) *out << " clips changed";
  if (outcome.queue_clip) *out << " queue " << id_text(*outcome.queue_clip);
  if (outcome.remove_clip) *out << " remove " << id_text(*outcome.remove_clip);
  *out << "}";
}

}  // namespace qm

namespace qm::testing {

namespace fs = std::filesystem;

sync::SyncClip announced_clip(sync::ClipContent content) {
  sync::SyncClip clip;
  clip.origin = "phone";
  clip.copied_at = 1;
  clip.content = std::move(content);
  clip.key = sync::content_digest(clip.content);
  return clip;
}

sync::SyncClip announced_picture(sync::PictureFormat format, ByteView bytes) {
  return announced_clip(sync::PictureContent{format, sync::sha256_hex(bytes), bytes.size(), 1, 1, ""});
}

sync::SyncClip announced_files(const std::vector<std::pair<std::string, Bytes>>& files) {
  sync::FilesContent content{"tag", {}};
  for (const auto& [name, bytes] : files) content.files.push_back({name, bytes.size(), sync::sha256_hex(bytes)});
  return announced_clip(std::move(content));
}

sync::SyncClip text_clip(std::string text) { return announced_clip(sync::TextContent{std::move(text)}); }

std::vector<sync::Part> parts_of(const std::string& key, std::uint32_t index, ByteView bytes, std::size_t size) {
  std::vector<sync::Part> parts;
  std::size_t offset = 0;
  do {
    const std::size_t n = std::min(size, bytes.size() - offset);
    parts.push_back({key, index, offset, base64_encode(bytes.subspan(offset, n)), offset + n >= bytes.size()});
    offset += n;
  } while (offset < bytes.size());
  return parts;
}

DeviceFixture::DeviceFixture()
    : blobs_(std::make_shared<BlobFiles>(store_.data_dir() / "blobs", store_.shared_cipher())) {
  relay_.blobs = blobs_;
  relay_.speaks_english = [] { return true; };
  relay_.capture_check = [](std::string_view) { return CaptureVerdict::Keep; };
  relay_.folders.received = received();
  add_device("phone", 10);
  add_device("old", 8);
}

void DeviceFixture::add_device(const std::string& device, std::uint16_t protocol) {
  PeerState state;
  state.protocol = protocol;
  relay_.peers.insert_or_assign(device, std::move(state));
}

std::expected<RelayOutcome, StoreError> DeviceFixture::handle(sync::Message message, const std::string& device) {
  return handle_device_message(relay_, store_.store(), "desk", device, "Pixel", std::move(message),
                               store_.clock().now_ms(), share_);
}

RelayOutcome DeviceFixture::transfer(const sync::SyncClip& clip, const std::vector<Bytes>& files,
                                     const std::string& device) {
  auto outcome = handle(sync::Clip{clip, std::nullopt, false}, device);
  EXPECT_TRUE(outcome);
  if (!outcome || *outcome != RelayOutcome{}) return outcome.value_or(RelayOutcome{});
  for (std::uint32_t i = 0; i < files.size(); ++i) {
    for (const auto& part : parts_of(clip.key, i, files[i])) {
      outcome = handle(part, device);
      EXPECT_TRUE(outcome);
      if (!outcome) return {};
      if (*outcome != RelayOutcome{}) return *outcome;
    }
  }
  return *outcome;
}

std::vector<std::string> DeviceFixture::names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qm::testing

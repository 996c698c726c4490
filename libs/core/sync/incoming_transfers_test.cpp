#include "core/sync/incoming_transfers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/base64.h"
#include "sync_protocol/parts/content_digest.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

sync::SyncClip announce(sync::ClipContent content) {
  sync::SyncClip clip;
  clip.origin = "phone";
  clip.copied_at = 1;
  clip.content = std::move(content);
  clip.key = sync::content_digest(clip.content);
  return clip;
}

sync::SyncClip files_clip(const std::vector<std::pair<std::string, std::string>>& files) {
  sync::FilesContent content{"tag", {}};
  for (const auto& [name, bytes] : files) content.files.push_back({name, bytes.size(), sync::sha256_hex(as_bytes(bytes))});
  return announce(content);
}

sync::SyncClip picture_clip(const std::string& bytes, std::uint64_t announced) {
  return announce(sync::PictureContent{sync::PictureFormat::Jpeg, sync::sha256_hex(as_bytes(bytes)), announced, 4, 3, ""});
}

// The item's parts of at most `size` bytes, the last one marked.
std::vector<sync::Part> parts_of(const std::string& key, std::uint32_t index, const std::string& bytes,
                                 std::size_t size = 262144) {
  std::vector<sync::Part> parts;
  std::size_t offset = 0;
  do {
    const std::string piece = bytes.substr(offset, size);
    parts.push_back({key, index, offset, base64_encode(as_bytes(piece)), offset + piece.size() >= bytes.size()});
    offset += piece.size();
  } while (offset < bytes.size());
  return parts;
}

class TransferTest : public ::testing::Test {
 protected:
  TransferTest() {
    relay_.folders.received = dir_.path() / "received";
    for (auto [id, protocol] : {std::pair<std::string, std::uint16_t>{"phone", 10}, {"old", 8}}) {
      PeerState peer;
      peer.protocol = protocol;
      peer.queue_keys = {"queued"};
      relay_.peers.emplace(id, std::move(peer));
    }
  }
  PeerState& phone() { return relay_.peers.at("phone"); }
  std::size_t part_files() const {
    if (!fs::exists(dir_.path() / "received")) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_.path() / "received"), {}));
  }
  PartReceipt send(const std::vector<sync::Part>& parts, const std::string& device = "phone") {
    PartReceipt receipt;
    for (const auto& part : parts) {
      receipt = receive_part(relay_, device, relay_.peers.at(device).protocol, part);
      if (!receipt.outcome.replies.empty() || receipt.completed) break;
    }
    return receipt;
  }

  testing::TempDir dir_;
  SyncRelay relay_;
};

TEST_F(TransferTest, AnnouncementsAreHeldToTheLimits) {
  auto many = [](std::size_t count, std::uint64_t total) {
    sync::FilesContent content{"tag", {}};
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t bytes = total / count + (i < total % count ? 1 : 0);
      content.files.push_back({"f" + std::to_string(i), bytes, std::string(64, 'a')});
    }
    return announce(content);
  };
  auto without_digest = files_clip({{"a", "1"}, {"b", "2"}});
  std::get<sync::FilesContent>(without_digest.content).files[1].digest.reset();
  without_digest.key = sync::content_digest(without_digest.content);
  auto wrong_key = files_clip({{"a", "1"}});
  wrong_key.key = std::string(64, '0');
  struct Row {
    std::string what;
    sync::SyncClip clip;
    std::optional<sync::RefuseReason> refused;
  };
  const std::vector<Row> rows = {
      {"1000 files of exactly 4 GiB", many(1000, 4294967296), std::nullopt},
      {"1001 files", many(1001, 1001), sync::RefuseReason::TooLarge},
      {"one byte over 4 GiB", many(1000, 4294967297), sync::RefuseReason::TooLarge},
      {"a picture of 20 MiB", picture_clip("x", 20971520), std::nullopt},
      {"a picture of one byte more", picture_clip("x", 20971521), sync::RefuseReason::TooLarge},
      {"a file without a digest", without_digest, sync::RefuseReason::Failed},
      {"no files", announce(sync::FilesContent{"tag", {}}), sync::RefuseReason::Failed},
      {"a key that is not the digest", wrong_key, sync::RefuseReason::Failed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    for (const std::string device : {"phone", "old"}) {
      auto& peer = relay_.peers.at(device);
      if (peer.incoming) discard_incoming_files(*peer.incoming);
      peer.incoming.reset();  // a refusal before the start leaves an earlier transfer be
      peer.queue_keys = {row.clip.key};
      auto outcome = receive_announced_clip(relay_, device, relay_.peers.at(device).protocol, row.clip);
      const bool answered = row.refused && device == "phone";
      std::vector<sync::Message> expected;
      if (answered) expected.push_back(sync::Refused{row.clip.key, *row.refused});
      EXPECT_EQ(outcome.replies, expected);
      EXPECT_EQ(relay_.peers.at(device).incoming.has_value(), !row.refused);
      EXPECT_EQ(relay_.peers.at(device).queue_keys.empty(), row.refused.has_value());
    }
  }
}

TEST_F(TransferTest, FilesAreJoinedOneAfterTheOtherAndHandedOnWhenAllAreIn) {
  const std::string first(600000, 'a');
  const std::string second = "second file";
  const auto clip = files_clip({{"a.bin", first}, {"b.txt", second}});
  ASSERT_EQ(receive_announced_clip(relay_, "phone", 10, clip), RelayOutcome{});
  auto receipt = send(parts_of(clip.key, 0, first));
  EXPECT_FALSE(receipt.completed);
  EXPECT_EQ(phone().incoming->index, 1u);
  EXPECT_EQ(phone().incoming->finished_bytes, first.size());
  receipt = send(parts_of(clip.key, 1, second));
  ASSERT_TRUE(receipt.completed);
  EXPECT_EQ(receipt.outcome, RelayOutcome{});
  EXPECT_FALSE(phone().incoming);
  ASSERT_EQ(receipt.completed->written.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& path = receipt.completed->written[i];
    EXPECT_TRUE(path.filename().string().starts_with(".part-"));
    EXPECT_EQ(path.filename().string().size(), 6u + 32u);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), i == 0 ? first : second);
  }
}

TEST_F(TransferTest, APartThatDoesNotFitEndsTheTransferAndItsFiles) {
  const std::string bytes(1000, 'z');
  const auto clip = files_clip({{"a", bytes}, {"b", "b"}});
  struct Row {
    std::string what;
    std::vector<sync::Part> parts;
    sync::RefuseReason reason;
    std::string logged;
  };
  auto good = parts_of(clip.key, 0, bytes, 400);
  auto flipped = good;
  flipped[2].data = base64_encode(as_bytes(std::string(200, 'y')));
  const std::vector<Row> rows = {
      {"the same offset again", {good[0], good[0]}, sync::RefuseReason::Damaged,
       "sync: a transfer from a phone broke: a part does not follow the one before"},
      {"index 1 while index 0 is open", {good[0], parts_of(clip.key, 1, "b")[0]}, sync::RefuseReason::Damaged, ""},
      {"another key", {parts_of("other", 0, bytes)[0]}, sync::RefuseReason::Damaged, ""},
      {"bytes not matching their digest", flipped, sync::RefuseReason::Damaged,
       "sync: a transfer from a phone broke: the bytes do not match their digest"},
      {"not base64", {{clip.key, 0, 0, "!!", false}}, sync::RefuseReason::Damaged, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    phone().queue_keys = {clip.key};
    ASSERT_EQ(receive_announced_clip(relay_, "phone", 10, clip), RelayOutcome{});
    testing::LogCapture log;
    auto receipt = send(row.parts);
    EXPECT_EQ(receipt.outcome.replies, (std::vector<sync::Message>{sync::Refused{clip.key, row.reason}}));
    if (!row.logged.empty()) {
      EXPECT_TRUE(log.has(spdlog::level::debug, row.logged));
    }
    EXPECT_FALSE(phone().incoming);
    EXPECT_EQ(part_files(), 0u);
    EXPECT_EQ(phone().queue_keys, std::vector<std::string>{clip.key}) << "a damaged clip is sent again";
    // What comes after the refusal is not answered.
    EXPECT_EQ(receive_part(relay_, "phone", 10, good[1]).outcome, RelayOutcome{});
  }
}

TEST_F(TransferTest, APictureThatSendsMoreThanItsLimitIsRefusedAtTheCrossingPart) {
  const std::string bytes(kMaxPictureBytes + 1, 'p');
  const auto clip = picture_clip(bytes, 100);
  ASSERT_EQ(receive_announced_clip(relay_, "phone", 10, clip), RelayOutcome{});
  const auto parts = parts_of(clip.key, 0, bytes);
  std::size_t answered_at = 0;
  for (std::size_t i = 0; i < parts.size() && !answered_at; ++i) {
    if (!receive_part(relay_, "phone", 10, parts[i]).outcome.replies.empty()) answered_at = i + 1;
    if (!answered_at) {
      EXPECT_TRUE(phone().incoming);
    }
  }
  EXPECT_EQ(answered_at, parts.size()) << "the crossing part is the last one";
  EXPECT_EQ(part_files(), 0u);
}

TEST_F(TransferTest, ANewAnnouncementEndsTheOldTransferWithoutAnAnswer) {
  const auto list = files_clip({{"a", "aaaa"}, {"b", "bbbb"}});
  ASSERT_EQ(receive_announced_clip(relay_, "phone", 10, list), RelayOutcome{});
  ASSERT_FALSE(send(parts_of(list.key, 0, "aaaa")).completed);
  EXPECT_EQ(part_files(), 2u);
  const auto picture = picture_clip("jpeg", 4);
  EXPECT_EQ(receive_announced_clip(relay_, "phone", 10, picture), RelayOutcome{});
  EXPECT_EQ(part_files(), 1u);
  EXPECT_EQ(phone().incoming->key, picture.key);
}

TEST_F(TransferTest, AFolderThatCannotBeMadeRefusesTheTransfer) {
  std::ofstream(dir_.path() / "received") << "a file where the folder should be";
  const auto clip = files_clip({{"a", "a"}});
  auto outcome = receive_announced_clip(relay_, "phone", 10, clip);
  EXPECT_EQ(outcome.replies, (std::vector<sync::Message>{sync::Refused{clip.key, sync::RefuseReason::Failed}}));
  EXPECT_FALSE(phone().incoming);
  // A device without an entry: the transfer is dropped, nothing answered.
  EXPECT_EQ(receive_announced_clip(relay_, "gone", 10, clip), RelayOutcome{});
}

}  // namespace
}  // namespace qm

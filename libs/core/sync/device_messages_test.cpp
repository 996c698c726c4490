#include "core/sync/device_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/pictures/encode_png.h"
#include "core/store/db/clip_content_text.h"
#include "core/sync/testing/device_fixture.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::text_clip;

class DeviceMessageTest : public testing::DeviceFixture {
 protected:
  RelayOutcome ok(sync::Message message, const std::string& device = "phone") {
    auto outcome = handle(std::move(message), device);
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().text());
    return outcome.value_or(RelayOutcome{});
  }
  // The key under which the feed offers the clip.
  std::string key_of(const Id& id, std::uint16_t protocol = 10) {
    auto feed = collect_feed_clips(store_.store(), "desk", store_.clock().now_ms(), share_, protocol,
                                   PreviewContext{*blobs_, relay_.previews});
    for (const auto& entry : feed.value_or(Feed{})) {
      if (entry.clip_id == id) return entry.clip.clip.key;
    }
    ADD_FAILURE() << "the clip is not offered";
    return {};
  }
  Clip stored(const Id& id) { return store_.store().get_clip(id).value().value(); }
  Id files_clip(const std::vector<fs::path>& paths) {
    std::vector<std::string> texts;
    for (const auto& path : paths) texts.push_back(path.string());
    testing::RawClip raw;
    raw.type = 2;
    raw.content = file_list_json(texts);
    raw.created_at = store_.clock().now_ms();
    store_.insert_raw(raw);
    return *Id::parse(raw.id);
  }
};

TEST_F(DeviceMessageTest, ADeviceWithoutAnEntryChangesNothing) {
  const auto before = relay_.peers.size();
  EXPECT_EQ(ok(sync::Clip{text_clip("hello"), std::nullopt, false}, "stranger"), RelayOutcome{});
  EXPECT_EQ(ok(sync::QueueRequest{"k"}, "stranger"), RelayOutcome{});
  EXPECT_EQ(ok(sync::CatchUp{}, "stranger"), RelayOutcome{});
  EXPECT_EQ(clip_count(), 0);
  EXPECT_EQ(relay_.peers.size(), before);
}

TEST_F(DeviceMessageTest, ReceivedTextsThatMayNotBeStoredAreRefusedOrOnlyAcknowledged) {
  relay_.capture_check = [](std::string_view text) {
    if (text == "password") return CaptureVerdict::Blocked;
    if (text == "huge") return CaptureVerdict::TooLarge;
    return CaptureVerdict::Keep;
  };
  struct Row {
    std::string text;
    sync::RefuseReason reason;
  };
  const std::vector<Row> rows = {{"   ", sync::RefuseReason::Failed},
                                 {"\u00a0\u2003\n", sync::RefuseReason::Failed},
                                 {"", sync::RefuseReason::Failed},
                                 {"password", sync::RefuseReason::Blocked},
                                 {"huge", sync::RefuseReason::TooLarge}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto clip = text_clip(row.text);
    peer("phone").queue_keys = {clip.key};
    peer("old").queue_keys = {clip.key};
    EXPECT_EQ(ok(sync::Clip{clip, std::nullopt, false}).replies,
              (std::vector<sync::Message>{sync::Refused{clip.key, row.reason}}));
    EXPECT_TRUE(peer("phone").queue_keys.empty());
    EXPECT_EQ(ok(sync::Clip{clip, std::nullopt, false}, "old"),
              (RelayOutcome{{sync::Ack{clip.key}}, {}, {}, false, {}, {}}));
    EXPECT_EQ(peer("old").queue_keys, std::vector<std::string>{clip.key}) << "the key stays below protocol 9";
  }
  EXPECT_EQ(clip_count(), 0);
}

TEST_F(DeviceMessageTest, AStoredTextIsAcknowledgedOfferedAndQueuedOnceWhenAsked) {
  const auto clip = text_clip("from the phone");
  EXPECT_EQ(ok(sync::QueueRequest{clip.key}), RelayOutcome{});
  const RelayOutcome first = ok(sync::Clip{clip, std::nullopt, false});
  ASSERT_TRUE(first.clipboard_item);
  const auto& item = std::get<ClipboardItem::Text>(first.clipboard_item->value);
  EXPECT_EQ(first.replies, (std::vector<sync::Message>{sync::Ack{clip.key}}));
  EXPECT_EQ(item.text, "from the phone");
  EXPECT_TRUE(first.clips_changed);
  EXPECT_EQ(first.queue_clip, item.clip_id);
  const Clip row = stored(item.clip_id);
  EXPECT_EQ(row.content, "from the phone");
  EXPECT_EQ(row.source_app, "sync:phone");
  EXPECT_EQ(row.source_process, "Pixel");
  const RelayOutcome second = ok(sync::Clip{clip, std::nullopt, false});
  EXPECT_EQ(second.replies, first.replies);
  EXPECT_FALSE(second.queue_clip);
  EXPECT_EQ(clip_count(), 1);
}

TEST_F(DeviceMessageTest, QueueRequestsKeepTheLast200InOrder) {
  for (int i = 0; i < 201; ++i) ok(sync::QueueRequest{"k" + std::to_string(i)});
  auto& keys = peer().queue_keys;
  ASSERT_EQ(keys.size(), kMaxQueueKeys);
  EXPECT_EQ(keys.front(), "k1");
  ok(sync::QueueRequest{"k5"});
  EXPECT_EQ(keys.size(), kMaxQueueKeys);
  EXPECT_EQ(keys.back(), "k5");
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "k5"), 1);
  for (int i = 0; i < 10000; ++i) ok(sync::QueueRequest{"many" + std::to_string(i)});
  EXPECT_EQ(keys.size(), kMaxQueueKeys);
  EXPECT_EQ(keys.back(), "many9999");
}

TEST_F(DeviceMessageTest, RequestsOfProtocol7AreIgnoredFromOlderDevices) {
  add_device("six", 6);
  const Id id = store_.copy_text("a clip").id;
  const std::string key = key_of(id, 6);
  EXPECT_EQ(ok(sync::RemoveRequest{key}, "six"), RelayOutcome{});
  EXPECT_EQ(ok(sync::QueueRequest{key}, "six"), RelayOutcome{});
  EXPECT_TRUE(peer("six").queue_keys.empty());
  RelayOutcome removal;
  removal.remove_clip = id;
  EXPECT_EQ(ok(sync::RemoveRequest{key}), removal);
  EXPECT_EQ(ok(sync::RemoveRequest{std::string(64, 'f')}), RelayOutcome{}) << "a key never offered";
}

TEST_F(DeviceMessageTest, PinAndSaveRequestsChangeTheClip) {
  RelayOutcome changed;
  changed.clips_changed = true;
  const Id history = store_.copy_text("history").id;
  EXPECT_EQ(ok(sync::PinRequest{key_of(history), true}), changed);
  EXPECT_TRUE(stored(history).pinned);
  EXPECT_TRUE(stored(history).saved);
  EXPECT_EQ(ok(sync::PinRequest{key_of(history), false}), changed);
  EXPECT_FALSE(stored(history).pinned);
  EXPECT_TRUE(stored(history).saved);

  // A new clip is found once the change of clips has dropped the feed kept for the requests.
  const Id pinned = store_.copy_text("pinned").id;
  EXPECT_EQ(ok(sync::PinRequest{key_of(pinned), true}), RelayOutcome{});
  forget_device_feeds(relay_);
  EXPECT_EQ(ok(sync::PinRequest{key_of(pinned), true}), changed);
  EXPECT_EQ(ok(sync::SaveRequest{key_of(pinned), false}), changed);
  EXPECT_FALSE(stored(pinned).pinned);
  EXPECT_FALSE(stored(pinned).saved);
  EXPECT_EQ(ok(sync::SaveRequest{key_of(pinned), true}), changed);
  EXPECT_TRUE(stored(pinned).saved);
  // The kept entry followed the requests: pinning the clip unsaved again saves it first.
  ok(sync::SaveRequest{key_of(pinned), false});
  EXPECT_EQ(ok(sync::PinRequest{key_of(pinned), true}), changed);
  EXPECT_TRUE(stored(pinned).pinned);
  EXPECT_TRUE(stored(pinned).saved);

  EXPECT_EQ(ok(sync::PinRequest{std::string(64, 'e'), true}), RelayOutcome{}) << "a key never offered";
  EXPECT_EQ(ok(sync::SaveRequest{"not hex", true}), RelayOutcome{});
}

TEST_F(DeviceMessageTest, AFetchNamesTheFileOrPictureOrSaysWhyNot) {
  const fs::path dir = store_.data_dir() / "files";
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "a.txt") << "a";
  std::ofstream(dir / "big.bin").close();
  fs::resize_file(dir / "big.bin", 3'000'000'000);  // sparse
  const Id files = files_clip({dir / "missing.txt", dir / "a.txt", dir / "folder", dir / "big.bin"});
  const std::string key = key_of(files);
  const Bytes png = *encode_png(2, 2, Bytes(16, 1));
  testing::RawClip picture;
  picture.type = 1;
  picture.content = hash_clip_content("PNG", png, 2, 2);
  picture.created_at = store_.clock().now_ms();
  picture.blob_path = *blobs_->write_blob(*Id::parse(picture.id), png);
  store_.insert_raw(picture);
  const std::string picture_key = key_of(*Id::parse(picture.id));
  const std::string text_key = key_of(store_.copy_text("text").id);

  auto failed = [](const std::string& k, std::uint32_t index, sync::FetchFailReason reason) {
    return RelayOutcome{{sync::FetchFailed{k, index, reason}}, {}, {}, false, {}, {}};
  };
  auto sends = [](const std::string& k, std::uint32_t index, std::variant<fs::path, Bytes> source) {
    RelayOutcome outcome;
    outcome.outgoing_file = OutgoingFile{k, index, std::move(source)};
    return outcome;
  };
  struct Row {
    std::string what;
    sync::Fetch fetch;
    RelayOutcome expected;
  };
  const std::vector<Row> rows = {
      {"the first readable file", {key, 0}, sends(key, 0, dir / "a.txt")},
      {"a folder", {key, 1}, failed(key, 1, sync::FetchFailReason::Folder)},
      {"a 3 GB file", {key, 2}, failed(key, 2, sync::FetchFailReason::TooLarge)},
      {"past the readable files", {key, 3}, failed(key, 3, sync::FetchFailReason::Gone)},
      {"an index of 2^32-1", {key, 4294967295u}, failed(key, 4294967295u, sync::FetchFailReason::Gone)},
      {"a picture", {picture_key, 0}, sends(picture_key, 0, png)},
      {"another index of a picture", {picture_key, 1}, failed(picture_key, 1, sync::FetchFailReason::Gone)},
      {"a text", {text_key, 0}, failed(text_key, 0, sync::FetchFailReason::Gone)},
      {"a key never offered", {"zz", 0}, failed("zz", 0, sync::FetchFailReason::Gone)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ok(row.fetch), row.expected);
  }
  // Hidden since it was offered: gone, once the change of clips drops the kept feed.
  store_.exec("UPDATE clips SET visibility = 1 WHERE id = ?", {SqlValue::text(id_text(files))});
  forget_device_feeds(relay_);
  EXPECT_EQ(ok(sync::Fetch{key, 0}), failed(key, 0, sync::FetchFailReason::Gone));
}

TEST_F(DeviceMessageTest, OtherKindsAreRefusedOrLeftUnanswered) {
  const auto html = testing::announced_clip(sync::HtmlContent{"<b>x</b>", "x"});
  EXPECT_EQ(ok(sync::Clip{html, std::nullopt, false}).replies,
            (std::vector<sync::Message>{sync::Refused{html.key, sync::RefuseReason::Failed}}));
  EXPECT_EQ(ok(sync::Bye{}), RelayOutcome{});
  EXPECT_EQ(ok(sync::Ack{"k"}), RelayOutcome{});
  EXPECT_EQ(ok(sync::Part{"k", 0, 0, "", true}), RelayOutcome{}) << "no transfer";
}

}  // namespace
}  // namespace qm

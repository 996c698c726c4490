#include "core/sync/sync_feed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/encode_png.h"
#include "core/store/testing/open_store.h"
#include "sync_protocol/parts/content_digest.h"

namespace qm::sync {
// Readable failures of the messages the tests compare.
inline void PrintTo(const ClipboardNow& message, std::ostream* out) {
  *out << (message.key ? *message.key : "<no key>") << " " << static_cast<int>(message.kind);
}
}  // namespace qm::sync

namespace qm {
namespace {

constexpr TimeMs kFeedDayMs = 86'400'000;

class FeedTest : public ::testing::Test {
 protected:
  FeedTest() : blobs_(std::make_shared<BlobFiles>(store_.data_dir() / "blobs", store_.shared_cipher())) {
    relay_.blobs = blobs_;
  }

  TimeMs now() { return store_.clock().now_ms(); }

  // A clip of the kind, `days` old; saved and pinned as asked.
  Id add(std::int64_t type, std::string content, double days, bool saved = false, bool pinned = false,
         std::optional<std::string> blob_path = std::nullopt) {
    testing::RawClip raw;
    raw.type = type;
    raw.content = std::move(content);
    raw.created_at = now() - static_cast<TimeMs>(days * kFeedDayMs);
    raw.pinned = pinned ? 1 : 0;
    raw.blob_path = std::move(blob_path);
    store_.insert_raw(raw);
    if (saved) store_.exec("UPDATE clips SET saved = 1 WHERE id = ?", {SqlValue::text(raw.id)});
    return *Id::parse(raw.id);
  }
  Id text(std::string text, double days, bool saved = false, bool pinned = false) {
    return add(0, std::move(text), days, saved, pinned);
  }
  // A picture clip of a plain PNG of this size.
  Id picture(std::uint32_t width, std::uint32_t height, bool saved = false) {
    const Id id = Id::random_v4();
    auto png = *encode_png(width, height, Bytes(std::size_t{width} * height * 4, 0x80));
    pngs_[id] = png;
    const std::string info =
        "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + ",\"format\":\"png\"}";
    testing::RawClip raw;
    raw.id = id_text(id);
    raw.type = 1;
    raw.content = info;
    raw.created_at = now() - kFeedDayMs / 2;
    raw.blob_path = *blobs_->write_blob(id, png);
    store_.insert_raw(raw);
    if (saved) store_.exec("UPDATE clips SET saved = 1 WHERE id = ?", {SqlValue::text(raw.id)});
    return id;
  }

  Feed feed(const ShareSettings& share, std::uint16_t protocol, bool previews = true) {
    std::optional<PreviewContext> context;
    if (previews) context.emplace(PreviewContext{*blobs_, relay_.previews});
    auto feed = collect_feed_clips(store_.store(), "desk", now(), share, protocol, context);
    EXPECT_TRUE(feed) << feed.error().text();
    return feed.value_or(Feed{});
  }
  // The texts of a feed's clips in order, pictures as "picture", saved ones marked "*".
  static std::vector<std::string> texts(const Feed& feed) {
    std::vector<std::string> out;
    for (const auto& entry : feed) {
      const auto* text = std::get_if<sync::TextContent>(&entry.clip.clip.content);
      out.push_back((text ? text->text : std::string(sync::content_kind_tag(entry.clip.clip.content))) +
                    (entry.clip.saved ? "*" : ""));
    }
    return out;
  }

  testing::OpenStore store_;
  std::shared_ptr<BlobFiles> blobs_;
  SyncRelay relay_;
  std::map<Id, Bytes> pngs_;
};

TEST_F(FeedTest, TheWindowsFollowTheSettingsTheRetentionAndTheProtocol) {
  text("d2", 2);
  text("d5", 5);
  text("d10", 10);
  text("d20", 20);
  text("s1", 1, true);
  text("s5", 5, true);
  struct Row {
    std::string what;
    ShareSettings share;
    std::uint16_t protocol;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"protocol 9 gets at most 7 days", {std::nullopt, 30, false, true}, 9, {"d2", "d5", "s1*", "s5*"}},
      {"protocol 10 gets 30", {std::nullopt, 30, false, true}, 10, {"d2", "d5", "d10", "d20", "s1*", "s5*"}},
      {"retention caps history and saved", {3, 14, false, true}, 10, {"d2", "s1*"}},
      {"retention caps protocol 9 too", {3, 14, false, true}, 9, {"d2", "s1*"}},
      {"saved only", {std::nullopt, 30, true, true}, 10, {"s1*", "s5*"}},
      {"a retention before any date is no limit", {4294967295u, 30, false, true}, 10,
       {"d2", "d5", "d10", "d20", "s1*", "s5*"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(texts(feed(row.share, row.protocol)), row.expected);
  }
}

TEST_F(FeedTest, HistoryIsTheNewestHundredAndSavedClipsArePinnedFirst) {
  for (int i = 0; i < 101; ++i) text("h" + std::to_string(i), 0.001 * (i + 1));
  text("saved old", 3, true);
  text("pinned", 4, true, true);
  text("pinned only", 0.0001, false, true);  // neither history nor saved
  auto offered = texts(feed({std::nullopt, 7, false, true}, 10));
  ASSERT_EQ(offered.size(), 102u);
  EXPECT_EQ(offered.front(), "h0");
  EXPECT_EQ(offered[99], "h99");
  EXPECT_EQ(offered[100], "pinned*");
  EXPECT_EQ(offered[101], "saved old*");
}

TEST_F(FeedTest, MaskedClipsGoOnlyWhereAllowedAndPrivateOnesNever) {
  auto rule = store_.copy_text("by rule", true, MaskedBy{MaskedBy::Rule{"cards"}});
  store_.copy_text("marked private", true, MaskedBy{MaskedBy::MarkedPrivate{}});
  store_.copy_text("hidden without reason", true);
  store_.copy_text("plain");
  struct Row {
    std::uint16_t protocol;
    bool hidden_clips;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {8, true, {"plain", "by rule"}},
      {7, true, {"plain"}},
      {10, false, {"plain"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.protocol);
    auto offered = feed({std::nullopt, 7, false, row.hidden_clips}, row.protocol);
    auto names = texts(offered);
    std::sort(names.begin(), names.end());
    auto expected = row.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (const auto& entry : offered) EXPECT_EQ(entry.clip.masked, entry.clip_id == rule.id);
  }
}

TEST_F(FeedTest, FeedsOfSeveralProtocolsAtOnceAreEachTheFeedOfItsProtocol) {
  text("d2", 2);
  text("d10", 10);
  text("s1", 1, true);
  store_.copy_text("by rule", true, MaskedBy{MaskedBy::Rule{"cards"}});
  auto masked_saved = store_.copy_text("saved by rule", true, MaskedBy{MaskedBy::Rule{"cards"}});
  store_.exec("UPDATE clips SET saved = 1 WHERE id = ?", {SqlValue::text(id_text(masked_saved.id))});
  picture(4, 4, true);
  const ShareSettings share{std::nullopt, 30, false, true};
  const std::vector<std::uint16_t> protocols = {10, 1, 8, 9, 10, 7};
  auto together = collect_feeds_for(store_.store(), "desk", now(), share, protocols,
                                    PreviewContext{*blobs_, relay_.previews});
  ASSERT_TRUE(together) << together.error().text();
  ASSERT_EQ(together->size(), protocols.size());
  for (std::size_t i = 0; i < protocols.size(); ++i) {
    SCOPED_TRACE(protocols[i]);
    EXPECT_EQ((*together)[i], feed(share, protocols[i]));
  }
  EXPECT_TRUE(collect_feeds_for(store_.store(), "desk", now(), share, {}, std::nullopt)->empty());
}

// The feeds share one history read of the widest window; the narrower windows are cut from it,
// also where the wider read stopped at its limit of 100.
TEST_F(FeedTest, NarrowerWindowsCutFromTheWidestReadAreTheirOwnFeeds) {
  struct Row {
    int recent;  // within 7 days
    int older;   // 8 to 20 days old
  };
  const ShareSettings share{std::nullopt, 30, false, true};
  const std::vector<std::uint16_t> protocols = {9, 10};
  int made = 0;
  for (const Row row : {Row{3, 2}, Row{60, 60}, Row{120, 10}, Row{0, 130}}) {
    SCOPED_TRACE(::testing::Message() << row.recent << " recent, " << row.older << " older");
    store_.exec("DELETE FROM clips", {});
    for (int i = 0; i < row.recent; ++i) text("recent " + std::to_string(made++), 0.01 * (i + 1));
    for (int i = 0; i < row.older; ++i) text("older " + std::to_string(made++), 8 + 0.1 * i);
    auto together = collect_feeds_for(store_.store(), "desk", now(), share, protocols, std::nullopt);
    ASSERT_TRUE(together) << together.error().text();
    for (std::size_t i = 0; i < protocols.size(); ++i) {
      SCOPED_TRACE(protocols[i]);
      EXPECT_EQ((*together)[i], feed(share, protocols[i], false));
    }
    EXPECT_EQ((*together)[0].size(), static_cast<std::size_t>(std::min(row.recent, 100)));
    EXPECT_EQ((*together)[1].size(), static_cast<std::size_t>(std::min(row.recent + row.older, 100)));
  }
}

TEST_F(FeedTest, EntriesCarryTheirDigestOriginTimeAndSavedState) {
  const Id saved = text("Hello {Date}", 1, true, true);
  store_.exec("UPDATE clips SET origin = 1 WHERE id = ?", {SqlValue::text(id_text(saved))});
  text("plain saved", 2, true);
  auto offered = feed({std::nullopt, 7, true, true}, 10, false);
  ASSERT_EQ(offered.size(), 2u);
  const auto& first = offered[0].clip;
  EXPECT_EQ(first.clip.key, sync::content_digest(sync::TextContent{"Hello {Date}"}));
  EXPECT_EQ(first.clip.origin, "desk");
  EXPECT_EQ(first.clip.copied_at, now() - kFeedDayMs);
  EXPECT_FALSE(first.clip.sent_as);
  ASSERT_TRUE(first.saved);
  EXPECT_EQ(first.saved->key, first.clip.key);
  EXPECT_TRUE(first.saved->pinned);
  EXPECT_EQ(first.saved->order, 0);
  EXPECT_EQ(first.saved->title, std::nullopt);
  EXPECT_TRUE(first.saved->template_);
  ASSERT_TRUE(offered[1].clip.saved);
  EXPECT_EQ(offered[1].clip.saved->order, 1);
  EXPECT_FALSE(offered[1].clip.saved->template_);  // copied, not written or edited
}

TEST_F(FeedTest, PicturePreviewsFitTheBoxAndComeFromTheCacheAfterwards) {
  struct Row {
    std::uint32_t width, height, preview_width, preview_height;
  };
  const Row rows[] = {{720, 360, 360, 180}, {1000, 1, 360, 1}, {200, 100, 200, 100}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.width);
    const Id id = picture(row.width, row.height);
    auto offered = feed({std::nullopt, 7, false, true}, 10);
    ASSERT_EQ(offered.size(), 1u);
    const auto& content = std::get<sync::PictureContent>(offered[0].clip.clip.content);
    EXPECT_EQ(content.digest, sync::sha256_hex(pngs_[id]));
    EXPECT_EQ(content.bytes, pngs_[id].size());
    EXPECT_EQ(content.width, row.width);
    auto preview = decode_picture_rgba(*base64_decode(content.preview));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width, row.preview_width);
    EXPECT_EQ(preview->height, row.preview_height);
    // The blob gone, the cached content is offered again.
    std::filesystem::remove(*blobs_->resolve(blob_file_name(id)));
    EXPECT_EQ(feed({std::nullopt, 7, false, true}, 10), offered);
    store_.exec("DELETE FROM clips");
    EXPECT_TRUE(feed({std::nullopt, 7, false, true}, 10).empty());
    EXPECT_TRUE(relay_.previews.entries.empty());
  }
}

TEST_F(FeedTest, PicturesThatCannotBeReadTakeNoOrderNumber) {
  const Id gone = picture(10, 10, true);
  std::filesystem::remove(*blobs_->resolve(blob_file_name(gone)));
  add(1, "not a picture record", 0.1, true, false, "blobs/x.bin");
  const Id garbage = Id::random_v4();
  add(1, "{\"width\":1,\"height\":1,\"format\":\"png\"}", 0.1, true, false,
      *blobs_->write_blob(garbage, to_bytes("no picture")));
  text("saved text", 1, true);
  auto offered = feed({std::nullopt, 7, true, true}, 10);
  ASSERT_EQ(texts(offered), std::vector<std::string>{"saved text*"});
  EXPECT_EQ(offered[0].clip.saved->order, 0);
  // Without a preview context only texts are asked for.
  picture(11, 11);
  EXPECT_EQ(texts(feed({std::nullopt, 7, false, true}, 10, false)), std::vector<std::string>{"saved text*"});
}

TEST_F(FeedTest, FilesAreDescribedByWhatExistsAndTaggedByTheirMask) {
  const auto folder = store_.data_dir() / "files";
  std::filesystem::create_directories(folder / "sub");
  std::ofstream(folder / "here.txt") << "12345";
  const std::string missing = (folder / "gone.txt").string();
  const std::string present = (folder / "here.txt").string();
  const std::string list = "[\"" + missing + "\",\"" + present + "\",\"" + (folder / "sub").string() + "\"]";
  add(2, list, 0.1);
  auto offered = feed({std::nullopt, 7, false, true}, 10);
  ASSERT_EQ(offered.size(), 1u);
  const auto& files = std::get<sync::FilesContent>(offered[0].clip.clip.content);
  EXPECT_EQ(files.tag, sync::sha256_hex(to_bytes(list + "\n011")));
  ASSERT_EQ(files.files.size(), 2u);
  EXPECT_EQ(files.files[0], (sync::FileMeta{"here.txt", 5, std::nullopt}));
  EXPECT_EQ(files.files[1], (sync::FileMeta{"sub", std::nullopt, std::nullopt}));
}

TEST_F(FeedTest, FilesClipsThatCannotBeOfferedAreLeftOutAndTheRestOffered) {
  const auto folder = store_.data_dir() / "files";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "a.txt") << "a";
  std::string many = "[";
  for (int i = 0; i < 10000; ++i) many += std::string(i ? "," : "") + "\"" + (folder / "a.txt").string() + "\"";
  many += "]";
  add(2, many, 0.1);
  add(2, "[\"/dev/null\"]", 0.1);
  add(2, "{\"paths\":[]}", 0.1);
  add(2, "[\"" + (folder / "none").string() + "\"]", 0.1);
  text("still offered", 0.2);
  EXPECT_EQ(texts(feed({std::nullopt, 7, false, true}, 10)), std::vector<std::string>{"still offered"});
}

class ClipboardStateTest : public FeedTest {
 protected:
  void connect(const std::string& id, std::uint16_t protocol) {
    PeerState peer;
    peer.protocol = protocol;
    peer.known_clips = KnownClips{};
    relay_.peers.insert_or_assign(id, std::move(peer));
  }
  std::vector<std::pair<std::string, sync::ClipboardNow>> broadcast(ClipboardState state) {
    auto sent = broadcast_clipboard_state(relay_, store_.store(), "desk", state, now(), {std::nullopt, 30, false, true});
    EXPECT_TRUE(sent) << sent.error().text();
    return sent.value_or(decltype(sent)::value_type{});
  }
};

TEST_F(ClipboardStateTest, EachDeviceIsToldOnlyWhatChanged) {
  const Id offered = text("offered", 0.1);
  const Id old = text("old", 8);  // in the feed of protocol 10, outside that of 9
  const auto key = sync::content_digest(sync::TextContent{"offered"});
  connect("new", 10);
  connect("older", 9);
  connect("oldest", 7);
  {
    PeerState waiting;  // no catch-up yet
    waiting.protocol = 10;
    relay_.peers.insert_or_assign("waiting", std::move(waiting));
  }
  using Sent = std::vector<std::pair<std::string, sync::ClipboardNow>>;
  const sync::ClipboardNow clip{key, sync::ClipboardKind::Clip};
  const sync::ClipboardNow private_{std::nullopt, sync::ClipboardKind::Private};
  EXPECT_EQ(broadcast({ClipboardState::Kind::Clip, offered}), (Sent{{"new", clip}, {"older", clip}}));
  EXPECT_EQ(broadcast({ClipboardState::Kind::Clip, offered}), Sent{});
  EXPECT_EQ(broadcast({ClipboardState::Kind::Clip, old}),
            (Sent{{"new", {sync::content_digest(sync::TextContent{"old"}), sync::ClipboardKind::Clip}},
                  {"older", private_}}));
  EXPECT_EQ(broadcast({ClipboardState::Kind::Clip, Id::random_v4()}), (Sent{{"new", private_}}));
  EXPECT_EQ(broadcast({ClipboardState::Kind::Private, std::nullopt}), Sent{});
  EXPECT_EQ(broadcast({ClipboardState::Kind::Empty, std::nullopt}),
            (Sent{{"new", {std::nullopt, sync::ClipboardKind::Empty}}, {"older", {std::nullopt, sync::ClipboardKind::Empty}}}));
  EXPECT_EQ(relay_.clipboard, (ClipboardState{ClipboardState::Kind::Empty, std::nullopt}));
}

// Both classes' feeds come from one history read: a clip is the clipboard's for a class only where
// its own window and the limit of 100 reach it.
TEST_F(ClipboardStateTest, EachClassSeesTheClipboardThroughItsOwnWindow) {
  std::vector<Id> recent;  // newest first, within 7 days
  for (int i = 0; i < 60; ++i) recent.push_back(text("recent " + std::to_string(i), 0.01 * (i + 1)));
  std::vector<Id> older;  // newest first, 8 days and more
  for (int i = 0; i < 60; ++i) older.push_back(text("older " + std::to_string(i), 8 + 0.1 * i));
  connect("new", 10);
  connect("older", 9);
  const sync::ClipboardNow private_{std::nullopt, sync::ClipboardKind::Private};
  auto clip = [](const std::string& text) {
    return sync::ClipboardNow{sync::content_digest(sync::TextContent{text}), sync::ClipboardKind::Clip};
  };
  using Sent = std::vector<std::pair<std::string, sync::ClipboardNow>>;
  EXPECT_EQ(broadcast({ClipboardState::Kind::Clip, recent[59]}),
            (Sent{{"new", clip("recent 59")}, {"older", clip("recent 59")}}));
  EXPECT_EQ(broadcast({ClipboardState::Kind::Clip, older[39]}), (Sent{{"new", clip("older 39")}, {"older", private_}}));
  EXPECT_EQ(broadcast({ClipboardState::Kind::Clip, older[40]}), (Sent{{"new", private_}}));
}

// A broadcast keeps the previews that one of its feeds offers, those of the wider window only
// among them, and lets the others go.
TEST_F(ClipboardStateTest, ABroadcastKeepsThePreviewsOfItsFeedsAndNoOthers) {
  const Id recent = picture(4, 4);
  const Id older = picture(5, 5);
  store_.exec("UPDATE clips SET created_at = ? WHERE id = ?",
              {SqlValue::integer(now() - 10 * kFeedDayMs), SqlValue::text(id_text(older))});
  relay_.previews.entries[Id::random_v4()];  // a picture no longer offered
  connect("new", 10);
  connect("older", 9);
  broadcast({ClipboardState::Kind::Clip, recent});
  std::vector<Id> cached;
  for (const auto& [id, preview] : relay_.previews.entries) cached.push_back(id);
  std::vector<Id> expected{recent, older};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(cached, expected);
}

TEST_F(ClipboardStateTest, AMaskedClipOnTheClipboardIsPrivate) {
  auto masked = store_.copy_text("card", true, MaskedBy{MaskedBy::Rule{""}});
  connect("new", 10);
  const auto sent = broadcast({ClipboardState::Kind::Clip, masked.id});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second, (sync::ClipboardNow{std::nullopt, sync::ClipboardKind::Private}));
}

TEST_F(ClipboardStateTest, QueueKeysAndRefusals) {
  connect("phone", 9);
  connect("tablet", 8);
  relay_.peers.at("phone").queue_keys = {"k", "other", "k"};
  relay_.peers.at("tablet").queue_keys = {"k"};
  EXPECT_TRUE(take_queue_key(relay_, "phone", "k"));
  EXPECT_EQ(relay_.peers.at("phone").queue_keys, std::vector<std::string>{"other"});
  EXPECT_FALSE(take_queue_key(relay_, "phone", "k"));
  EXPECT_FALSE(take_queue_key(relay_, "nobody", "other"));

  struct Row {
    std::string device;
    std::uint16_t protocol;
    sync::RefuseReason reason;
    bool key_kept;
    bool replied;
  };
  const Row rows[] = {
      {"phone", 9, sync::RefuseReason::Damaged, true, true},
      {"phone", 9, sync::RefuseReason::TooLarge, false, true},
      {"tablet", 8, sync::RefuseReason::Blocked, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.device);
    relay_.peers.at(row.device).queue_keys = {"q"};
    auto outcome = refuse_clip(relay_, row.device, row.protocol, "q", row.reason);
    EXPECT_EQ(relay_.peers.at(row.device).queue_keys.size(), row.key_kept ? 1u : 0u);
    if (row.replied) {
      EXPECT_EQ(outcome.replies, (std::vector<sync::Message>{sync::Refused{"q", row.reason}}));
    } else {
      EXPECT_EQ(outcome, RelayOutcome{});
    }
  }
}

TEST_F(ClipboardStateTest, ForgettingADeviceDeletesWhatItsTransferWrote) {
  connect("phone", 10);
  const auto part = store_.data_dir() / "received.part";
  std::ofstream(part) << "half";
  IncomingTransfer transfer;
  transfer.key = "k";
  transfer.written = {part, store_.data_dir() / "never made"};
  relay_.peers.at("phone").incoming = std::move(transfer);
  forget_peer_session(relay_, "phone");
  EXPECT_FALSE(relay_.peers.contains("phone"));
  EXPECT_FALSE(std::filesystem::exists(part));
  forget_peer_session(relay_, "phone");  // no entry: nothing
}

}  // namespace
}  // namespace qm

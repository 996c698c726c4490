#include "core/sync/catch_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pictures/encode_png.h"
#include "core/sync/testing/device_fixture.h"

namespace qm {
namespace {

sync::Clip history(std::string key, std::int64_t copied_at, bool masked = false) {
  sync::Clip clip;
  clip.clip.key = std::move(key);
  clip.clip.copied_at = copied_at;
  clip.clip.content = sync::TextContent{clip.clip.key};
  clip.masked = masked;
  return clip;
}

sync::Clip saved(std::string key, std::int64_t order, std::optional<std::string> title = std::nullopt) {
  sync::Clip clip = history(key, 5);
  clip.saved = sync::SavedState{key, false, order, std::move(title), false};
  return clip;
}

constexpr sync::ReceiveFilter kFilter{7, false, true};

TEST(CatchUpReply, FollowsTheProtocolAndTheTimeGiven) {
  const std::vector<sync::Clip> feed = {history("h3", 30), history("h1", 10, true), history("h2", 20),
                                        history("h2b", 20), saved("s1", 0), saved("s2", 1)};
  struct Row {
    std::string what;
    std::optional<std::int64_t> since;
    std::uint16_t protocol;
    std::vector<sync::Message> expected;
  };
  const std::vector<sync::Message> tail10 = {saved("s1", 0), saved("s2", 1), sync::SavedSnapshot{{"s1", "s2"}},
                                             sync::Filter{kFilter},
                                             sync::HistorySnapshot{{"h3", "h1", "h2", "h2b", "s1", "s2"}}};
  auto with = [](std::vector<sync::Message> head, const std::vector<sync::Message>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const std::vector<Row> rows = {
      {"everything, oldest first, equal times in feed order", std::nullopt, 10,
       with({history("h1", 10, true), history("h2", 20), history("h2b", 20), history("h3", 30)}, tail10)},
      {"since: the older ones only as masked", 20, 10,
       with({history("h3", 30), sync::Masked{"h1", true}, sync::Masked{"h2", false}, sync::Masked{"h2b", false}},
            tail10)},
      {"protocol 8: no filter", 20, 8,
       {history("h3", 30), sync::Masked{"h1", true}, sync::Masked{"h2", false}, sync::Masked{"h2b", false},
        saved("s1", 0), saved("s2", 1), sync::SavedSnapshot{{"s1", "s2"}},
        sync::HistorySnapshot{{"h3", "h1", "h2", "h2b", "s1", "s2"}}}},
      {"protocol 7: the saved snapshot only", 20, 7,
       {history("h3", 30), saved("s1", 0), saved("s2", 1), sync::SavedSnapshot{{"s1", "s2"}}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(catch_up_reply(feed, row.since, row.protocol, kFilter), row.expected);
  }
  EXPECT_EQ(catch_up_reply({}, std::nullopt, 7, kFilter), (std::vector<sync::Message>{sync::SavedSnapshot{}}));
}

TEST(ChangesForDevice, SendsWhatChangedAndThenWhatLeftSortedByKey) {
  const std::vector<sync::Clip> told = {history("again", 1),  history("same", 1),  history("hidden", 1),
                                        saved("unsaved", 0),  saved("retitled", 1), saved("kept", 2),
                                        history("z2", 1),     history("z10", 1),   history("savedNow", 1)};
  auto hidden_now = history("hidden", 1, true);
  auto saved_now = saved("savedNow", 3);
  saved_now.masked = true;
  const std::vector<sync::Clip> fresh = {history("again", 2), history("same", 1),  hidden_now,
                                         history("unsaved", 5), saved("retitled", 1, "new title"),
                                         saved("kept", 2),      saved_now,           history("new", 9)};
  const DeviceChanges changes = changes_for_device(known_clips_from_feed(told), fresh);
  const std::vector<sync::Message> expected = {history("again", 2),
                                               sync::Masked{"hidden", true},
                                               sync::Unsaved{"unsaved"},
                                               sync::Saved{*saved("retitled", 1, "new title").saved},
                                               sync::Saved{*saved_now.saved},
                                               sync::Masked{"savedNow", true},
                                               history("new", 9),
                                               sync::ClipRemoved{"z10"},
                                               sync::ClipRemoved{"z2"}};
  EXPECT_EQ(changes.messages, expected);
  EXPECT_EQ(changes.known, known_clips_from_feed(fresh));

  const DeviceChanges first = changes_for_device({}, fresh);
  EXPECT_EQ(first.messages, std::vector<sync::Message>(fresh.begin(), fresh.end()));
}

TEST(KnownClipsFromFeed, ALaterMessageOfAKeyWins) {
  const KnownClips known = known_clips_from_feed({history("k", 1), saved("k", 4)});
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known.at("k"), (KnownClip{saved("k", 4).saved, false, 5}));
}

class CatchUpTest : public testing::DeviceFixture {
 protected:
  RelayOutcome catch_up(sync::CatchUp request, const std::string& device = "phone") {
    auto outcome = handle(std::move(request), device);
    EXPECT_TRUE(outcome);
    return outcome.value_or(RelayOutcome{});
  }
  static std::vector<std::string> tags(const RelayOutcome& outcome) {
    std::vector<std::string> out;
    for (const auto& message : outcome.replies) out.emplace_back(sync::message_tag(message));
    return out;
  }
};

TEST_F(CatchUpTest, AnswersTheFeedRemembersWhatWasToldAndEndsWithTheClipboard) {
  const Id old_clip = store_.copy_text("old").id;
  const TimeMs between = store_.clock().now_ms();
  store_.clock().advance(1000);
  const Id clip = store_.copy_text("new").id;
  store_.exec("UPDATE clips SET saved = 1 WHERE id = ?", {SqlValue::text(id_text(old_clip))});
  relay_.clipboard = ClipboardState{ClipboardState::Kind::Clip, clip};
  const sync::ReceiveFilter own = own_filter(share_, 10);

  const RelayOutcome whole = catch_up(sync::CatchUp{});
  EXPECT_EQ(tags(whole), (std::vector<std::string>{"clip", "clip", "savedSnapshot", "filter", "historySnapshot",
                                                   "clipboardNow"}));
  ASSERT_TRUE(peer().known_clips);
  EXPECT_EQ(peer().known_clips->size(), 2u);
  EXPECT_EQ(peer().told_filter, (ToldFilter{own.days, own.saved_only, own.masked}));
  EXPECT_EQ(catch_up(sync::CatchUp{}).replies.back(), whole.replies.back()) << "the clipboard is told again";

  const RelayOutcome since = catch_up(sync::CatchUp{between + 500, own});
  EXPECT_EQ(tags(since), (std::vector<std::string>{"clip", "clip", "savedSnapshot", "filter", "historySnapshot",
                                                   "clipboardNow"}));
  store_.exec("UPDATE clips SET saved = 0");
  const RelayOutcome newer = catch_up(sync::CatchUp{between + 500, own});
  EXPECT_EQ(tags(newer), (std::vector<std::string>{"clip", "masked", "savedSnapshot", "filter", "historySnapshot",
                                                   "clipboardNow"}));
  auto other = own;
  other.saved_only = !other.saved_only;
  EXPECT_EQ(tags(catch_up(sync::CatchUp{between + 500, other})),
            (std::vector<std::string>{"clip", "clip", "savedSnapshot", "filter", "historySnapshot", "clipboardNow"}))
      << "another filter: as if without since";
  for (std::int64_t far : {std::int64_t{253'402'300'799'999}, std::int64_t{-1}}) {
    EXPECT_EQ(catch_up(sync::CatchUp{far, own}).replies.size(), 6u);
  }

  add_device("seven", 7);
  EXPECT_EQ(tags(catch_up(sync::CatchUp{between + 500, std::nullopt}, "seven")),
            (std::vector<std::string>{"clip", "savedSnapshot"}));
  EXPECT_EQ(peer("seven").told_filter->masked, std::nullopt);
}

TEST_F(CatchUpTest, APictureFromAPhoneGoesBackToItWithItsKey) {
  const Bytes png = *encode_png(2, 2, Bytes(16, 1));
  const auto announced = testing::announced_picture(sync::PictureFormat::Png, png);
  ASSERT_EQ(transfer(announced, {png}).replies, (std::vector<sync::Message>{sync::Ack{announced.key}}));
  auto sent_as = [](const RelayOutcome& outcome) {
    std::vector<std::optional<std::string>> out;
    for (const auto& message : outcome.replies) {
      if (const auto* clip = std::get_if<sync::Clip>(&message)) out.push_back(clip->clip.sent_as);
    }
    return out;
  };
  EXPECT_EQ(sent_as(catch_up(sync::CatchUp{})), (std::vector<std::optional<std::string>>{announced.key}));
  EXPECT_EQ(sent_as(catch_up(sync::CatchUp{}, "old")), (std::vector<std::optional<std::string>>{std::nullopt}));
}

}  // namespace
}  // namespace qm

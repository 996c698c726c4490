#include "sync_protocol/transport/message_transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync_protocol/noise/testing/session_pair.h"
#include "sync_protocol/parts/content_digest.h"

namespace qm::sync_protocol {
namespace {

using testing::open_session_pair;

sync::Clip text_clip(std::string text) {
  sync::SyncClip clip;
  clip.origin = "a";
  clip.copied_at = 1700000000000;
  clip.content = sync::TextContent{std::move(text)};
  clip.key = sync::content_digest(clip.content);
  return {clip, {}, false};
}

// Every frame but the last needs more; the last gives the message.
std::expected<ReadOutcome, SessionError> read_all(Session& session, const std::vector<Bytes>& frames) {
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
    auto more = read_message(session, frames[i]);
    if (!more || !std::holds_alternative<NeedMore>(*more)) return more;
  }
  return read_message(session, frames.back());
}

TEST(MessageTransport, MessagesGoThroughTheSessionAndComeBackEqual) {
  const std::vector<sync::Message> messages = {
      text_clip("hello"),
      text_clip(std::string(200000, 'x')),  // four frames
      sync::Ack{"k"},
      sync::Bye{},
  };
  auto s = open_session_pair();
  for (const auto& message : messages) {
    SCOPED_TRACE(sync::message_tag(message));
    auto frames = write_message(s.a, message);
    ASSERT_TRUE(frames);
    auto read = read_all(s.b, *frames);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::get<sync::Message>(*read), message);
    EXPECT_TRUE(s.b.pending.empty());
  }
}

// A file goes as thousands of parts: each is written in the room the one before used, with
// nothing of it left over, while a large message's room is let go after it.
TEST(MessageTransport, APartSizedTextsRoomIsKeptFromMessageToMessage) {
  const sync::Part part{"k", 0, 0, std::string(349528, 'A'), false};
  struct Row {
    sync::Message message;
    bool kept;
  };
  const Row rows[] = {
      {part, true},
      {sync::Part{"k", 0, 262144, std::string(4, 'B'), true}, true},
      {text_clip(std::string(2 << 20, 'x')), false},
      {part, true},
  };
  auto s = open_session_pair();
  for (const auto& row : rows) {
    SCOPED_TRACE(sync::message_tag(row.message));
    auto frames = write_message(s.a, row.message);
    ASSERT_TRUE(frames);
    EXPECT_EQ(s.a.sending.capacity() >= part.data.size(), row.kept);
    auto read = read_all(s.b, *frames);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::get<sync::Message>(*read), row.message);
  }
}

TEST(MessageTransport, ATextThatIsNoMessageOrAClipUnderAnotherKeyBreaksTheSession) {
  sync::Clip altered = text_clip("hello");
  altered.clip.key = sync::content_digest(sync::TextContent{"hellO"});
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"clip whose key is not its digest", sync::encode_message(altered)},
      {"not JSON", "{\"type\":"},
      {"unknown type", "{\"type\":\"ping\"}"},
      {"trailing text", sync::encode_message(sync::Bye{}) + "x"},
  };
  for (const auto& [what, text] : rows) {
    SCOPED_TRACE(what);
    auto s = open_session_pair();
    auto frames = write_chunks(s.a, text);
    ASSERT_TRUE(frames);
    auto read = read_all(s.b, *frames);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "a message could not be read");
    EXPECT_TRUE(s.b.broken);
    // Nothing the peer sends afterwards is read.
    EXPECT_EQ(read_message(s.b, write_message(s.a, sync::Bye{})->front()).error(), SessionError::broken());
    EXPECT_EQ(write_message(s.b, sync::Bye{}).error(), SessionError::broken());
  }
}

TEST(MessageTransport, AMessageOverTheLimitIsRefusedAndTheSessionStaysUsable) {
  auto s = open_session_pair();
  auto refused = write_message(s.a, text_clip(std::string(kMaxMessageBytes, 'x')));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, SessionError::Kind::TooLarge);
  EXPECT_FALSE(s.a.broken);
  auto read = read_all(s.b, *write_message(s.a, sync::Bye{}));
  ASSERT_TRUE(read);
  EXPECT_EQ(std::get<sync::Message>(*read), sync::Message(sync::Bye{}));
}

}  // namespace
}  // namespace qm::sync_protocol

#include "sync_protocol/noise/session_transport.h"

#include <gtest/gtest.h>

#include "sync_protocol/noise/session_handshake.h"
#include "sync_protocol/noise/testing/session_pair.h"

namespace qm::sync_protocol {
namespace {

using testing::open_session_pair;

// A JSON text of exactly `size` bytes.
std::string json_of(std::size_t size) {
  std::string text = "\"" + std::string(size - 2, 'x') + "\"";
  return text;
}

// One chunk plaintext as the peer's sending cipher would encrypt it, whatever its marker and size.
Bytes chunk(Session& from, std::uint8_t marker, std::string_view piece) {
  Bytes plaintext{marker};
  plaintext.insert(plaintext.end(), piece.begin(), piece.end());
  Bytes frame(plaintext.size() + noise::kTagBytes);
  EXPECT_TRUE(from.send.encrypt_with_ad({}, plaintext, frame.data()));
  return frame;
}

TEST(SessionTransport, MessagesAreCutIntoFramesOfAtMost65535BytesAndJoinedBack) {
  struct Row {
    std::size_t json;
    std::size_t frames;
    std::size_t last_frame;
  };
  const Row rows[] = {{2, 1, 19}, {65518, 1, 65535}, {65519, 2, 18}, {33554432, 513, 9216 + 1 + 16}};
  auto s = open_session_pair();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    const std::string json = json_of(row.json);
    auto frames = write_chunks(s.a, json);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), row.frames);
    EXPECT_EQ(frames->back().size(), row.last_frame);
    for (std::size_t i = 0; i + 1 < frames->size(); ++i) {
      EXPECT_EQ((*frames)[i].size(), 65535u);
      auto more = read_chunk(s.b, (*frames)[i]);
      ASSERT_TRUE(more);
      ASSERT_TRUE(std::holds_alternative<NeedMore>(*more));
    }
    auto whole = read_chunk(s.b, frames->back());
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::get<std::string>(*whole), json);
    EXPECT_TRUE(s.b.pending.empty());
  }
}

// Peers read each frame as one ChaCha20-Poly1305 message of the marker and the chunk's text: the
// frames written are byte for byte that, whether a chunk is alone, first, in between or last.
TEST(SessionTransport, AFrameIsTheMarkerAndTheChunkSealedAsOnePlaintext) {
  auto s = open_session_pair();
  for (std::size_t size : {std::size_t{2}, std::size_t{65518}, std::size_t{3 * 65518 + 5}}) {
    SCOPED_TRACE(size);
    const std::string json = json_of(size);
    const std::uint64_t first_nonce = s.a.send.nonce();
    auto frames = write_chunks(s.a, json);
    ASSERT_TRUE(frames);
    s.a.send.set_nonce(first_nonce);
    for (std::size_t i = 0; i < frames->size(); ++i) {
      const std::uint8_t marker = i + 1 == frames->size() ? 1 : 0;
      EXPECT_EQ((*frames)[i], chunk(s.a, marker, std::string_view(json).substr(i * kChunkDataBytes, kChunkDataBytes)))
          << "frame " << i;
    }
  }
}

// A file comes as thousands of part messages of a few chunks each: each is joined in the room the
// one before handed back, not in fresh pages, while a large text's pages are not kept.
TEST(SessionTransport, TheRoomOfAPartSizedTextHandedBackJoinsTheNextMessage) {
  struct Row {
    std::size_t json;
    bool kept;
  };
  const Row rows[] = {{349600, true}, {kKeptTextBytes, true}, {kKeptTextBytes + 1, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    auto s = open_session_pair();
    const char* room = nullptr;
    for (const std::string& json : {json_of(row.json), std::string(json_of(row.json)).replace(1, 1, "y")}) {
      auto frames = write_chunks(s.a, json);
      ASSERT_TRUE(frames);
      std::optional<std::string> text;
      for (const auto& frame : *frames) {
        auto read = read_chunk(s.b, frame);
        ASSERT_TRUE(read);
        if (auto* whole = std::get_if<std::string>(&*read)) text = std::move(*whole);
      }
      ASSERT_TRUE(text);
      EXPECT_EQ(*text, json);
      // A freed room may come back at the same address, so only a kept one is told by it.
      if (room && row.kept) {
        EXPECT_EQ(text->data(), room);
      }
      room = text->data();
      return_message_text(s.b, std::move(*text));
      EXPECT_TRUE(s.b.pending.empty());
      EXPECT_EQ(s.b.spare.capacity() >= kMaxMessageBytes, row.kept);
    }
  }
}

TEST(SessionTransport, AMessageOverTheLimitIsRefusedBeforeAnyNonceIsUsed) {
  auto s = open_session_pair();
  auto refused = write_chunks(s.a, json_of(33554433));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "a message of 33554433 bytes is over the limit of 33554432");
  EXPECT_FALSE(s.a.broken);
  EXPECT_EQ(s.a.send.nonce(), 0u);
  auto frames = write_chunks(s.a, "{}");
  EXPECT_EQ(std::get<std::string>(*read_chunk(s.b, frames->front())), "{}");
}

// Chunk 1 of 2 goes out with the last usable nonce, chunk 2 cannot be encrypted: the peer will
// never be able to decrypt what comes next, so the session must not carry on.
TEST(SessionTransport, AFailedEncryptionBreaksTheSession) {
  auto s = open_session_pair();
  s.a.send.set_nonce(noise::CipherState::kLastNonce - 1);
  auto failed = write_chunks(s.a, json_of(65519));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, SessionError::Kind::NoiseFailure);
  EXPECT_TRUE(s.a.broken);
  EXPECT_EQ(write_chunks(s.a, "{}").error(), SessionError::broken());
  EXPECT_EQ(read_chunk(s.a, Bytes(16)).error(), SessionError::broken());
}

TEST(SessionTransport, BadFramesBreakTheSessionForGood) {
  struct Row {
    std::string what;
    std::function<Bytes(Session& from)> frame;
    SessionError error;
  };
  const std::vector<Row> rows = {
      {"tag only", [](Session& from) {
         Bytes frame(16);
         EXPECT_TRUE(from.send.encrypt_with_ad({}, {}, frame.data()));
         return frame;
       }, SessionError::unreadable()},
      {"15 bytes", [](Session&) { return Bytes(15, 1); }, SessionError::broken()},
      {"65536 bytes", [](Session&) { return Bytes(65536, 1); }, SessionError::broken()},
      {"marker 2", [](Session& from) { return chunk(from, 2, "{}"); }, SessionError::unreadable()},
      {"never encrypted", [](Session&) { return Bytes(40, 9); }, SessionError::broken()},
      {"skipped nonce", [](Session& from) {
         from.send.set_nonce(from.send.nonce() + 1);
         return chunk(from, 1, "{}");
       }, SessionError::broken()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto s = open_session_pair();
    ASSERT_TRUE(std::holds_alternative<NeedMore>(*read_chunk(s.b, chunk(s.a, 0, "{\"a\":"))));
    auto read = read_chunk(s.b, row.frame(s.a));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), row.error);
    EXPECT_TRUE(s.b.broken);
    EXPECT_TRUE(s.b.pending.empty());
    // Every later call, even with a good frame, answers broken.
    EXPECT_EQ(read_chunk(s.b, chunk(s.a, 1, "{}")).error(), SessionError::broken());
    EXPECT_EQ(write_chunks(s.b, "{}").error(), SessionError::broken());
  }
}

TEST(SessionTransport, ChunksMarkedZeroZeroOneGiveOneMessage) {
  auto s = open_session_pair();
  EXPECT_TRUE(std::holds_alternative<NeedMore>(*read_chunk(s.b, chunk(s.a, 0, "{\"type\":"))));
  EXPECT_TRUE(std::holds_alternative<NeedMore>(*read_chunk(s.b, chunk(s.a, 0, ""))));
  EXPECT_EQ(std::get<std::string>(*read_chunk(s.b, chunk(s.a, 1, "\"ping\"}"))), "{\"type\":\"ping\"}");
  EXPECT_TRUE(s.b.pending.empty());
}

TEST(SessionTransport, AReplayedOrReorderedFrameBreaksTheSession) {
  for (bool replay : {true, false}) {
    SCOPED_TRACE(replay ? "replayed" : "reordered");
    auto s = open_session_pair();
    auto first = *write_chunks(s.a, "{\"n\":1}");
    auto second = *write_chunks(s.a, "{\"n\":2}");
    if (replay) {
      ASSERT_TRUE(read_chunk(s.b, first.front()));
      EXPECT_EQ(read_chunk(s.b, first.front()).error(), SessionError::broken());
    } else {
      EXPECT_EQ(read_chunk(s.b, second.front()).error(), SessionError::broken());
    }
    EXPECT_EQ(read_chunk(s.b, replay ? second.front() : first.front()).error(), SessionError::broken());
  }
}

TEST(SessionTransport, AFrameWithAnyByteFlippedBreaksTheSession) {
  auto sample = open_session_pair();
  const std::size_t size = write_chunks(sample.a, "{\"type\":\"ping\"}")->front().size();
  for (std::size_t at = 0; at < size; ++at) {
    SCOPED_TRACE(at);
    auto s = open_session_pair();
    Bytes frame = write_chunks(s.a, "{\"type\":\"ping\"}")->front();
    frame[at] ^= 0x01;
    EXPECT_EQ(read_chunk(s.b, frame).error(), SessionError::broken());
    EXPECT_TRUE(s.b.broken);
  }
}

// A peer that sends chunks marked "more" without end: the pending text stops at the limit.
TEST(SessionTransport, AMessageWhoseLastChunkNeverComesStopsAtTheLimit) {
  auto s = open_session_pair();
  const std::string piece(kChunkDataBytes, 'x');
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(read_chunk(s.b, chunk(s.a, 0, piece)));
  ASSERT_TRUE(read_chunk(s.b, chunk(s.a, 0, std::string(9216, 'x'))));  // exactly 33554432 so far
  EXPECT_EQ(s.b.pending.size(), kMaxMessageBytes);
  auto over = read_chunk(s.b, chunk(s.a, 0, "x"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), SessionError::too_large(kMaxMessageBytes + 1));
  EXPECT_TRUE(s.b.pending.empty());
  EXPECT_TRUE(s.b.broken);
}

}  // namespace
}  // namespace qm::sync_protocol

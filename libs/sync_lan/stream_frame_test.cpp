#include "sync_lan/stream_frame.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/task.h"
#include "sync_lan/six_digit_code.h"
#include "sync_lan/testing/network_fixture.h"

namespace qm::sync_lan {
namespace {

using Kind = NodeError::Kind;
using FrameRead = std::expected<std::optional<Bytes>, NodeError>;
// End of stream: no frame.
const FrameRead kEnd{std::optional<Bytes>{}};

class Frames : public testing::NetworkFixture {
 public:
  void SetUp() override {
    auto a = bind("192.168.1.10", 1);
    auto b = bind("192.168.1.20", 2);
    peers = {a, b};
    pair = connect(a, b);
  }

  std::expected<void, NodeError> write(ByteView payload) {
    return finish(write_stream_frame(*pair.dialer, *pair.dialer_stream.send, payload));
  }
  std::expected<std::optional<Bytes>, NodeError> read() {
    return finish(read_stream_frame(*pair.acceptor, *pair.acceptor_stream.recv));
  }
  void raw(const Bytes& bytes) { ASSERT_TRUE(finish(pair.dialer_stream.send->write_all(bytes))); }
  // What reached the reader, byte for byte, once the writer finished.
  Bytes rest() {
    (void)pair.dialer_stream.send->finish();
    Bytes all;
    std::vector<std::uint8_t> buffer(70000);
    for (;;) {
      auto got = finish(pair.acceptor_stream.recv->read(buffer));
      if (!got || *got == 0) return all;
      all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    }
  }

  std::vector<testing::Peer> peers;
  testing::ConnectedPair pair;
};

TEST_F(Frames, ALargestPayloadIsOneFrameOfItsLengthAndOneByteMoreIsRefusedUnwritten) {
  EXPECT_EQ(write(Bytes(kMaxFramePayload + 1, 7)), std::unexpected(NodeError::of(Kind::ConnectionClosed)));
  const Bytes largest(kMaxFramePayload, 7);
  auto written = start(write_stream_frame(*pair.dialer, *pair.dialer_stream.send, largest));
  auto wire = std::make_shared<Bytes>(65539);
  auto read = start(pair.acceptor_stream.recv->read_exact(*wire));
  rt.advance(1s);
  ASSERT_TRUE(*written && **written);
  ASSERT_TRUE(*read && **read);
  EXPECT_EQ(Bytes(wire->begin(), wire->begin() + 4), (Bytes{0x00, 0x00, 0xff, 0xff}));
  EXPECT_EQ(Bytes(wire->begin() + 4, wire->end()), largest);
  EXPECT_TRUE(rest().empty());  // nothing of the refused one
}

TEST_F(Frames, AnEmptyPayloadIsFourZeroBytesAndReadsBackAsEmptyNotAsTheEnd) {
  ASSERT_TRUE(write({}));
  ASSERT_TRUE(write(as_bytes("next")));
  auto empty = read();
  ASSERT_TRUE(empty && *empty);
  EXPECT_TRUE((*empty)->empty());
  auto next = read();
  ASSERT_TRUE(next && *next);
  EXPECT_EQ(as_text(**next), "next");
}

TEST_F(Frames, AFrameWrittenAndReadRoundTripsAndFramesArrivingByteByByteAreJoined) {
  const Bytes wire{0x00, 0x00, 0x00, 0x03, 'a', 'b', 'c'};
  auto frame = start(read_stream_frame(*pair.acceptor, *pair.acceptor_stream.recv));
  for (auto byte : wire) {
    raw({byte});
    rt.advance(5ms);
  }
  ASSERT_TRUE(*frame);
  ASSERT_TRUE(**frame && ***frame);
  EXPECT_EQ(as_text(****frame), "abc");
}

TEST_F(Frames, ALengthOf65536FailsWithoutReadingAPayload) {
  raw({0x00, 0x01, 0x00, 0x00, 'x', 'y'});
  EXPECT_EQ(read(), std::unexpected(NodeError::of(Kind::ConnectionClosed)));
  EXPECT_EQ(rest(), (Bytes{'x', 'y'}));
}

TEST_F(Frames, AStreamThatEndsBetweenFramesOrInsideAPrefixIsTheEndAndInsideAPayloadAFailure) {
  struct Case {
    const char* what;
    Bytes tail;
    std::expected<std::optional<Bytes>, NodeError> want;
  };
  const std::vector<Case> cases = {
      {"after a frame", {}, kEnd},
      {"after two prefix bytes", {0x00, 0x00}, kEnd},
      {"mid-payload", {0x00, 0x00, 0x00, 0x05, 'a', 'b'}, std::unexpected(NodeError::of(Kind::ConnectionClosed))},
  };
  for (const auto& c : cases) {
    SetUp();
    ASSERT_TRUE(write(as_bytes("one")));
    if (!c.tail.empty()) raw(c.tail);
    (void)pair.dialer_stream.send->finish();
    auto first = read();
    ASSERT_TRUE(first && *first) << c.what;
    EXPECT_EQ(read(), c.want) << c.what;
  }
}

TEST_F(Frames, AStreamResetInsideAPrefixOfAnOpenConnectionIsTheEnd) {
  raw({0x00, 0x00});
  pair.dialer_stream.send->reset(0);
  EXPECT_EQ(read(), kEnd);
}

TEST_F(Frames, ACloseDuringAReadIsReportedByItsCode) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {1, "the device is not paired"},
      {2, "the devices share no protocol version"},
      {3, "only possible in the local network"},
      {4, "the device's endpoint id does not match its connection"},
      {5, "the connection closed"},
      {0, "the connection closed"},
  };
  for (const auto& [code, text] : cases) {
    SetUp();
    raw({0x00, 0x00, 0x00, 0x09, 'p'});  // inside a payload: a failure, not the end
    auto frame = start(read_stream_frame(*pair.acceptor, *pair.acceptor_stream.recv));
    (void)pair.dialer->close(code, "why");
    rt.advance(10ms);
    ASSERT_TRUE(*frame) << code;
    ASSERT_FALSE(**frame) << code;
    EXPECT_EQ((**frame).error().text(), text) << code;
    // This side's own close names no cause of the other device.
    EXPECT_EQ(close_reason_error(*pair.dialer).kind, Kind::ConnectionClosed);
  }
}

TEST_F(Frames, APendingReadOfAClosedConnectionBeforeAFrameBeganIsTheEndUnlessTheCodeNamesACause) {
  auto ended = start(read_stream_frame(*pair.acceptor, *pair.acceptor_stream.recv));
  (void)pair.dialer->close(0, "");
  rt.advance(10ms);
  EXPECT_EQ(*ended, kEnd);
  SetUp();
  auto named = start(read_stream_frame(*pair.acceptor, *pair.acceptor_stream.recv));
  (void)pair.dialer->close(3, "lan only");
  rt.advance(10ms);
  EXPECT_EQ(*named, std::unexpected(NodeError::of(Kind::LanOnly)));
}

TEST_F(Frames, ATimedWriteTheOtherSideNeverReadsFailsAfterFiveSeconds) {
  net.set_stream_window(1000);
  SetUp();
  const Bytes payload(5000, 1);
  auto written = start(write_stream_frame_timed(*pair.dialer, *pair.dialer_stream.send, payload));
  rt.advance(4999ms);
  EXPECT_FALSE(*written);
  rt.advance(1ms);
  ASSERT_TRUE(*written);
  EXPECT_EQ(**written, std::unexpected(NodeError::of(Kind::TimedOut)));
  EXPECT_EQ((**written).error().text(), "the other device took too long");
}

TEST_F(Frames, AWriteToAClosedConnectionReportsItsCloseReason) {
  (void)pair.acceptor->close(1, "not paired");
  rt.advance(10ms);
  EXPECT_EQ(write(as_bytes("x")), std::unexpected(NodeError::of(Kind::NotPaired)));
}

TEST(ConnectError, TheFirstConnectionErrorOfTheChainNamesTheCauseElseTheDeviceIsUnreachable) {
  const CloseReason refused{CloseReason::Kind::Transport, kConnectionRefused, "refused"};
  struct Case {
    const char* what;
    ConnectError error;
    NodeError want;
  };
  const std::vector<Case> cases = {
      {"refused", {{{"failed to connect", {}}, {"refused", refused}}}, NodeError::of(Kind::Busy)},
      {"not paired", {{{"outer", {}}, {"closed by peer", CloseReason{CloseReason::Kind::Application, 1, "not paired"}}}},
       NodeError::of(Kind::NotPaired)},
      {"endpoint", {{{"closed", CloseReason{CloseReason::Kind::Application, 4, "endpoint"}}}},
       NodeError::of(Kind::EndpointMismatch)},
      {"another code", {{{"outer", {}}, {"closed by peer: failed", CloseReason{CloseReason::Kind::Application, 5, "failed"}}}},
       NodeError::of(Kind::Unreachable, "closed by peer: failed")},
      {"timed out", {{{"outer", {}}, {"timed out", CloseReason{CloseReason::Kind::TimedOut, 0, {}}}}},
       NodeError::of(Kind::Unreachable, "timed out")},
      {"no connection error", {{{"no route", {}}, {"inner", {}}}}, NodeError::of(Kind::Unreachable, "no route")},
      // The first connection error decides, even when a deeper one would name a cause.
      {"outermost first",
       {{{"a", CloseReason{CloseReason::Kind::TimedOut, 0, {}}}, {"b", refused}}},
       NodeError::of(Kind::Unreachable, "a")},
  };
  for (const auto& c : cases) EXPECT_EQ(connect_error(c.error), c.want) << c.what;
  EXPECT_EQ(NodeError::of(Kind::Unreachable, "timed out").text(), "the device could not be reached: timed out");
}

TEST_F(Frames, ADialTheOtherTransportRefusesIsTheOtherDeviceIsBusy) {
  net.refuse_connections(peers[1].ip, true);
  auto dialed = finish(peers[0].endpoint->connect(peers[1].address(), testing::kAlpn));
  ASSERT_FALSE(dialed);
  EXPECT_EQ(connect_error(dialed.error()).text(), "the other device is busy");
}

TEST(NodeErrorText, SessionAndPairingFailuresShowTheirOwnTexts) {
  EXPECT_EQ(NodeError::of(sync_protocol::PairingError::code_mismatch()).text(), "the pairing code did not match");
  EXPECT_EQ(NodeError::of(sync_protocol::SessionError::broken()).text(), sync_protocol::SessionError::broken().text());
  EXPECT_EQ(NodeError::of(Kind::EndpointFailed, "not an https relay: x").text(),
            "the network endpoint failed: not an https relay: x");
}

TEST(CloseCode, AFailureClosesWithItsCodeAndEveryOtherWithFailed) {
  EXPECT_EQ(close_code_of(NodeError::of(Kind::NotPaired)), kCloseNotPaired);
  EXPECT_EQ(close_code_of(NodeError::of(Kind::NoCommonVersion)), kCloseVersion);
  EXPECT_EQ(close_code_of(NodeError::of(Kind::LanOnly)), kCloseLanOnly);
  EXPECT_EQ(close_code_of(NodeError::of(Kind::EndpointMismatch)), kCloseEndpoint);
  for (auto kind : {Kind::TimedOut, Kind::ConnectionClosed, Kind::Busy, Kind::Unreachable})
    EXPECT_EQ(close_code_of(NodeError::of(kind)), kCloseFailed);
  EXPECT_EQ(close_code_of(NodeError::of(sync_protocol::PairingError::code_mismatch())), kCloseFailed);
}

TEST(SixDigitCode, HighDrawsAreDrawnAgainAndTheCodeKeepsItsLeadingZeros) {
  struct Case {
    std::vector<std::uint32_t> draws;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{4294967295u, 123}, "000123"},
      {{4294000000u, 4293999999u}, "999999"},
      {{0}, "000000"},
      {{1000000}, "000000"},
  };
  for (const auto& c : cases) {
    std::size_t next = 0;
    EXPECT_EQ(six_digit_code([&] { return c.draws.at(next++); }), c.want);
    EXPECT_EQ(next, c.draws.size());
  }
  const auto fresh = new_six_digit_code();
  EXPECT_EQ(fresh.size(), 6u);
  EXPECT_TRUE(std::ranges::all_of(fresh, [](char ch) { return ch >= '0' && ch <= '9'; }));
}

}  // namespace
}  // namespace qm::sync_lan

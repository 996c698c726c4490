#include "sync_lan/testing/simulated_network.h"

#include "sync_lan/testing/network_fixture.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "runtime/task.h"
#include "runtime/task_handle.h"
#include "runtime/timeout.h"
#include "sync_lan/p2p_transport.h"

namespace qm::sync_lan {
namespace {

using namespace std::chrono_literals;
using runtime::Task;

using testing::kAlpn;
using testing::kRelay;
using testing::Outcome;
using testing::Peer;
using testing::secret_of;

class Network : public testing::NetworkFixture {};

Task<std::expected<std::string, ReadExactError>> read_text(RecvStream& stream, std::size_t size) {
  std::vector<std::uint8_t> buffer(size);
  auto got = co_await stream.read_exact(buffer);
  if (!got) co_return std::unexpected(got.error());
  co_return std::string(buffer.begin(), buffer.end());
}

Task<std::expected<void, StreamError>> write_text(SendStream& stream, std::string text) {
  co_return co_await stream.write_all(as_bytes(text));
}

TEST_F(Network, TheRemoteEndpointIdIsTheOneBoundFromTheOtherSidesSecret) {
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);
  auto pair = connect(a, b);
  EXPECT_EQ(pair.dialer->remote_endpoint_id(), endpoint_id_of_secret(secret_of(2)));
  EXPECT_EQ(pair.acceptor->remote_endpoint_id(), endpoint_id_of_secret(secret_of(1)));
  EXPECT_EQ(pair.acceptor->alpn(), kAlpn);
  const auto text = a.endpoint->id().to_text();
  EXPECT_EQ(text.size(), 64u);
  EXPECT_EQ(EndpointId::from_text(text), a.endpoint->id());
  EXPECT_EQ(EndpointId::from_text(text.substr(1)), std::nullopt);
  EXPECT_EQ(EndpointId::from_text(std::string(64, 'g')), std::nullopt);
}

TEST_F(Network, BytesTakeTheLatencyToArriveAndNothingArrivesSooner) {
  net.set_default_conditions({.latency = 50ms});
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);
  auto pair = connect(a, b);
  auto read = start(read_text(*pair.acceptor_stream.recv, 5));
  auto written = finish(write_text(*pair.dialer_stream.send, "hello"));
  ASSERT_TRUE(written);
  rt.advance(49ms);
  EXPECT_FALSE(*read);
  rt.advance(1ms);
  ASSERT_TRUE(*read);
  EXPECT_EQ(**read, "hello");
}

TEST_F(Network, ACloseWithACodeFailsTheOtherSidesPendingReadAndRecordsTheCodeAndReason) {
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);
  auto pair = connect(a, b);
  auto read = start(read_text(*pair.dialer_stream.recv, 4));
  auto waiting = start(pair.dialer->closed());
  ASSERT_TRUE(pair.acceptor->close(3, "lan only"));
  rt.advance(10ms);
  ASSERT_TRUE(*read);
  ASSERT_FALSE(**read);
  const CloseReason remote{CloseReason::Kind::Application, 3, "lan only"};
  ASSERT_TRUE((**read).error().error);
  EXPECT_EQ((**read).error().error->kind, StreamError::Kind::ConnectionLost);
  EXPECT_EQ((**read).error().error->connection, remote);
  EXPECT_EQ(pair.dialer->close_reason(), remote);
  EXPECT_EQ(*waiting, remote);
  EXPECT_EQ(pair.acceptor->close_reason(), (CloseReason{CloseReason::Kind::LocallyClosed, 3, "lan only"}));

  // A second close, and writes after the close, are errors; the first reason stays.
  auto again = pair.acceptor->close(0, "");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, 3u);
  auto late = finish(write_text(*pair.acceptor_stream.send, "x"));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, StreamError::Kind::ConnectionLost);
  EXPECT_FALSE(pair.acceptor_stream.send->finish());
}

TEST_F(Network, AnOpenConnectionHasNoCloseReason) {
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);
  auto pair = connect(a, b);
  EXPECT_EQ(pair.dialer->close_reason(), std::nullopt);
  EXPECT_EQ(pair.acceptor->close_reason(), std::nullopt);
}

TEST_F(Network, ARefusedDialFailsWithConnectionRefusedInsideItsErrorChain) {
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);
  auto find_refusal = [](const ConnectError& error) {
    for (const auto& link : error.chain)
      if (link.connection && link.connection->kind == CloseReason::Kind::Transport &&
          link.connection->code == kConnectionRefused)
        return true;
    return false;
  };
  // The host's transport refuses.
  net.refuse_connections(b.ip, true);
  auto refused = finish(a.endpoint->connect(b.address(), kAlpn));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(find_refusal(refused.error()));
  EXPECT_FALSE(refused.error().chain.front().connection);  // the outermost error only wraps it
  net.refuse_connections(b.ip, false);

  // The application refuses the attempt.
  auto incoming = start(b.endpoint->accept());
  auto dialed = start(a.endpoint->connect(b.address(), kAlpn));
  rt.advance(10ms);
  ASSERT_TRUE(*incoming && **incoming);
  (**incoming)->refuse();
  rt.advance(10ms);
  ASSERT_TRUE(*dialed);
  ASSERT_FALSE(**dialed);
  EXPECT_TRUE(find_refusal((**dialed).error()));
}

TEST_F(Network, AHookThatRejectsAfterTheHandshakeClosesWithItsCodeWhichTheDialerSees) {
  ConnectionHook gate;
  gate.after_handshake = [](const EndpointId&, bool incoming) {
    return incoming ? HookVerdict::rejected(1, "not paired") : HookVerdict::allowed();
  };
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2, std::nullopt, gate);
  auto incoming = start(b.endpoint->accept());
  auto dialed = start(a.endpoint->connect(b.address(), kAlpn));
  rt.advance(10ms);
  ASSERT_TRUE(*incoming && **incoming);
  auto accepted = finish((**incoming)->accept());
  EXPECT_FALSE(accepted);
  rt.advance(10ms);
  ASSERT_TRUE(*dialed && !**dialed);
  const auto& chain = (**dialed).error().chain;
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].connection, (CloseReason{CloseReason::Kind::Application, 1, "not paired"}));
}

TEST_F(Network, AWriterWhoseReaderNeverReadsWaitsOnceTheWindowIsFullAndOneReadFreesIt) {
  net.set_stream_window(1000);
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);
  auto pair = connect(a, b);
  const std::string big(3000, 'x');
  auto written = start(write_text(*pair.dialer_stream.send, big));
  rt.advance(1s);
  EXPECT_FALSE(*written);  // 1000 bytes sit unread; the rest waits
  auto first = finish(read_text(*pair.acceptor_stream.recv, 500));
  ASSERT_TRUE(first);
  rt.advance(1s);
  EXPECT_FALSE(*written);
  auto rest = start(read_text(*pair.acceptor_stream.recv, 2500));
  rt.advance(1s);
  ASSERT_TRUE(*written);
  EXPECT_TRUE(**written);
  ASSERT_TRUE(*rest && **rest);
  EXPECT_EQ(*first + ***rest, big);

  // A single write takes what the window allows: a partial write.
  auto partial = finish(pair.dialer_stream.send->write(as_bytes(big)));
  ASSERT_TRUE(partial);
  EXPECT_EQ(*partial, 1000u);
}

TEST_F(Network, FinishAfterSomeBytesGivesThoseBytesThenTheEndAndAResetGivesThemThenAResetFailure) {
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);
  auto pair = connect(a, b);
  ASSERT_TRUE(finish(write_text(*pair.dialer_stream.send, "abc")));
  ASSERT_TRUE(pair.dialer_stream.send->finish());
  auto bytes = finish(read_text(*pair.acceptor_stream.recv, 3));
  EXPECT_EQ(bytes, std::string("abc"));
  auto end = finish(read_text(*pair.acceptor_stream.recv, 4));
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), (ReadExactError{0, std::nullopt}));
  // Finished: a second finish and a later write are errors.
  EXPECT_EQ(pair.dialer_stream.send->finish().error().kind, StreamError::Kind::ClosedStream);
  EXPECT_EQ(finish(write_text(*pair.dialer_stream.send, "d")).error().kind, StreamError::Kind::ClosedStream);

  // The other direction: two bytes, then a reset in the middle of a four-byte read.
  ASSERT_TRUE(finish(write_text(*pair.acceptor_stream.send, "ab")));
  pair.acceptor_stream.send->reset(9);
  auto cut = finish(read_text(*pair.dialer_stream.recv, 4));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().read, 2u);
  ASSERT_TRUE(cut.error().error);
  EXPECT_EQ(cut.error().error->kind, StreamError::Kind::Reset);
  EXPECT_EQ(cut.error().error->code, 9u);
  // Reads on the reset stream keep failing.
  auto again = finish(read_text(*pair.dialer_stream.recv, 1));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().error->kind, StreamError::Kind::Reset);
}

TEST_F(Network, AReaderThatStopsMakesTheWriterFailWithStopped) {
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);
  auto pair = connect(a, b);
  pair.acceptor_stream.recv->stop(4);
  rt.advance(10ms);
  auto written = finish(write_text(*pair.dialer_stream.send, "late"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), (StreamError{StreamError::Kind::Stopped, 4, std::nullopt}));
}

TEST_F(Network, APartitionOrTheLossOfEveryPacketLetsNothingArriveAndTheIdleTimeOutFiresOnTheClock) {
  for (LinkConditions dead : {LinkConditions{.partitioned = true}, LinkConditions{.loss = 1.0}}) {
    SimulatedNetwork local(rt, 3);
    local.set_idle_timeout(10s);
    auto bind_on = [&](const std::string& ip, std::uint8_t seed) {
      EndpointOptions options{secret_of(seed), {kAlpn}, std::nullopt, 0, {}};
      return *finish(local.host(ip).bind(std::move(options)));
    };
    auto a = bind_on("192.168.1.10", 1);
    auto b = bind_on("192.168.1.20", 2);
    auto incoming = start(b->accept());
    auto dialed = start(a->connect({b->id(), std::nullopt, b->sockets()}, kAlpn));
    rt.advance(10ms);
    auto accepted = finish((**incoming)->accept());
    rt.advance(10ms);
    auto dialer = ***dialed;
    auto opened = finish(dialer->open_bi());
    auto taken = finish((*accepted)->accept_bi());
    local.set_conditions("192.168.1.10", "192.168.1.20", dead);
    const auto cut_at = rt.now();
    ASSERT_TRUE(finish(write_text(*opened->send, "lost")));
    auto read = start(read_text(*taken->recv, 4));
    rt.advance(9999ms);
    EXPECT_FALSE(*read);
    EXPECT_EQ(dialer->close_reason(), std::nullopt);
    rt.advance(1ms);
    EXPECT_EQ(rt.now() - cut_at, 10s);
    ASSERT_TRUE(*read);
    ASSERT_FALSE(**read);
    EXPECT_EQ((**read).error().read, 0u);  // nothing arrived
    EXPECT_EQ(dialer->close_reason(), (CloseReason{CloseReason::Kind::TimedOut, 0, {}}));
    EXPECT_EQ((*accepted)->close_reason(), (CloseReason{CloseReason::Kind::TimedOut, 0, {}}));
  }
}

TEST_F(Network, APartitionThatHealsBeforeTheIdleTimeOutDeliversWhatWaited) {
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);
  auto pair = connect(a, b);
  net.set_conditions(a.ip, b.ip, {.partitioned = true});
  ASSERT_TRUE(finish(write_text(*pair.dialer_stream.send, "later")));
  auto read = start(read_text(*pair.acceptor_stream.recv, 5));
  rt.advance(5s);
  EXPECT_FALSE(*read);
  net.set_conditions(a.ip, b.ip, {});
  rt.advance(10ms);
  ASSERT_TRUE(*read);
  EXPECT_EQ(**read, std::string("later"));
  EXPECT_EQ(pair.dialer->close_reason(), std::nullopt);
}

TEST_F(Network, ADialThroughARelayTakesTheRelayPathAndOneToALocalAddressTheDirectPath) {
  net.add_relay(kRelay);
  auto a = bind("203.0.113.5", 1, kRelay);
  auto b = bind("192.168.1.20", 2, kRelay);
  auto c = bind("192.168.1.30", 3);
  net.set_conditions(a.ip, b.ip, {.direct = false});

  auto relayed = connect(a, b, DialAddress{b.endpoint->id(), kRelay, {}});
  ASSERT_EQ(relayed.dialer->paths().size(), 1u);
  EXPECT_EQ(relayed.dialer->paths()[0].kind, TransportPath::Kind::Relay);
  EXPECT_EQ(relayed.dialer->paths()[0].relay_url, kRelay);
  EXPECT_EQ(relayed.dialer->remote_address(), std::nullopt);

  auto direct = connect(b, c, DialAddress{c.endpoint->id(), std::nullopt, c.endpoint->sockets()});
  ASSERT_EQ(direct.dialer->paths().size(), 1u);
  EXPECT_EQ(direct.dialer->paths()[0].kind, TransportPath::Kind::Direct);
  EXPECT_EQ(direct.dialer->paths()[0].address.ip, "192.168.1.30");
  EXPECT_EQ(direct.acceptor->remote_address()->ip, "192.168.1.20");
}

TEST_F(Network, AScriptedMoveToTheRelayIsAPathNoticeAndALaggingReaderIsToldItMissedSome) {
  net.add_relay(kRelay);
  net.set_path_notice_capacity(2);
  auto a = bind("192.168.1.10", 1, kRelay);
  auto b = bind("192.168.1.20", 2, kRelay);
  auto pair = connect(a, b);
  ASSERT_EQ(pair.dialer->paths().size(), 2u);  // direct and relay
  auto prompt = pair.dialer->watch_paths();
  auto lagging = pair.dialer->watch_paths();

  auto notice = start(prompt->next());
  net.set_conditions(a.ip, b.ip, {.direct = false});
  rt.run_until_idle();
  ASSERT_TRUE(*notice && **notice);
  EXPECT_FALSE((***notice).missed);
  EXPECT_EQ((***notice).paths, (std::vector<TransportPath>{{TransportPath::Kind::Relay, {}, kRelay}}));

  for (bool direct : {true, false, true}) net.set_conditions(a.ip, b.ip, {.direct = direct});
  auto late = finish(lagging->next());
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->missed);
  EXPECT_EQ(late->paths, pair.dialer->paths());
  EXPECT_EQ(pair.dialer->paths().front().kind, TransportPath::Kind::Direct);

  // A watch ends when its connection closes.
  auto ended = start(prompt->next());
  while (*ended && **ended) ended = start(prompt->next());
  (void)pair.dialer->close(0, "");
  rt.run_until_idle();
  ASSERT_TRUE(*ended);
  EXPECT_EQ(**ended, std::nullopt);
}

TEST_F(Network, AnAbandonedReadTakesNothingAndWakesNothingLater) {
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);
  auto pair = connect(a, b);
  auto abandoned = finish(runtime::with_timeout(5s, read_text(*pair.acceptor_stream.recv, 3)));
  EXPECT_FALSE(abandoned);
  ASSERT_TRUE(finish(write_text(*pair.dialer_stream.send, "abc")));
  rt.advance(1s);
  auto read = finish(read_text(*pair.acceptor_stream.recv, 3));
  EXPECT_EQ(read, std::string("abc"));
}

TEST_F(Network, AnAbandonedWriteKeepsWhatItHandedOverAndAnAbortedReaderTakesNothing) {
  net.set_stream_window(100);
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);
  auto pair = connect(a, b);
  // A reader parked on the empty stream, aborted there.
  auto reader = runtime::spawn_abortable(rt, [](RecvStream& recv) -> Task<void> {
    std::vector<std::uint8_t> buffer(1);
    co_await recv.read_exact(buffer);
    ADD_FAILURE() << "an aborted reader read on";
  }(*pair.acceptor_stream.recv));
  rt.run_until_idle();
  reader.abort();
  rt.run_until_idle();
  EXPECT_TRUE(reader.finished());
  const std::string big(250, 'w');
  auto timed = finish(runtime::with_timeout(5s, write_text(*pair.dialer_stream.send, big)));
  EXPECT_FALSE(timed);  // 100 bytes went, the rest waited for room
  rt.advance(1s);
  auto got = finish(read_text(*pair.acceptor_stream.recv, 100));
  EXPECT_EQ(got, std::string(100, 'w'));
  rt.advance(1s);
  auto more = finish(runtime::with_timeout(1s, read_text(*pair.acceptor_stream.recv, 1)));
  EXPECT_FALSE(more);  // the abandoned rest never follows
}

TEST_F(Network, ASideWhoseHandlesAreAllGoneClosesWithCodeZero) {
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);
  auto pair = connect(a, b);
  auto waiting = start(pair.acceptor->closed());
  pair.dialer.reset();
  rt.advance(10ms);
  EXPECT_FALSE(*waiting);  // its streams still hold it
  pair.dialer_stream = {};
  rt.advance(10ms);
  EXPECT_EQ(*waiting, (CloseReason{CloseReason::Kind::Application, 0, ""}));
}

TEST_F(Network, BadDialsAreErrorValues) {
  auto a = bind("192.168.1.10", 1);
  // No host binds this endpoint id.
  auto nobody = finish(a.endpoint->connect({endpoint_id_of_secret(secret_of(99)), std::nullopt, {}}, kAlpn));
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error().chain.size(), 2u);
  // An address that does not lead to it: nothing answers, the attempt times out.
  auto b = bind("192.168.1.20", 2);
  auto astray = finish(a.endpoint->connect({b.endpoint->id(), std::nullopt, {{"192.168.1.99", 1}}}, kAlpn));
  ASSERT_FALSE(astray);
  EXPECT_EQ(astray.error().chain.back().connection, (CloseReason{CloseReason::Kind::TimedOut, 0, {}}));
  // Another protocol id.
  auto other = finish(a.endpoint->connect(b.address(), "other/1"));
  ASSERT_FALSE(other);
  // A port in use.
  EndpointOptions options{secret_of(5), {kAlpn}, std::nullopt, b.endpoint->sockets()[0].port, {}};
  EXPECT_FALSE(finish(net.host(b.ip).bind(std::move(options))));
}

TEST_F(Network, TenThousandDialsInOneClockStepEachEndWithAValue) {
  net.set_accept_backlog(16);
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);  // never accepts: its backlog fills and it refuses the rest
  std::vector<Outcome<std::expected<std::shared_ptr<Connection>, ConnectError>>> dials;
  for (int i = 0; i < 10000; ++i) {
    auto target = i % 2 == 0 ? b.address() : DialAddress{endpoint_id_of_secret(secret_of(99)), std::nullopt, {}};
    dials.push_back(start(a.endpoint->connect(target, kAlpn)));
  }
  rt.advance(1s);
  std::size_t ended = 0;
  for (const auto& dial : dials) ended += dial->has_value() && !**dial ? 1 : 0;
  EXPECT_EQ(ended, 10000u - 16u);  // the 16 in the backlog wait for an answer
  finish(b.endpoint->close());  // closing the endpoint refuses them
  rt.advance(1s);
  for (const auto& dial : dials) EXPECT_TRUE(dial->has_value() && !**dial);
}

TEST_F(Network, ClosingAnEndpointEndsItsAcceptAndClosesItsConnections) {
  net.set_default_conditions({.latency = 40ms});
  auto a = bind("192.168.1.10", 1);
  auto b = bind("192.168.1.20", 2);
  auto pair = connect(a, b);
  auto accept = start(b.endpoint->accept());
  const auto began = rt.now();
  auto closing = start(b.endpoint->close());
  rt.advance(39ms);
  EXPECT_FALSE(*closing);  // graceful: it waits until the other side has its close
  rt.advance(1ms);
  EXPECT_TRUE(*closing);
  EXPECT_EQ(rt.now() - began, 40ms);
  ASSERT_TRUE(*accept);
  EXPECT_EQ(**accept, nullptr);
  EXPECT_TRUE(b.endpoint->is_closed());
  EXPECT_TRUE(b.endpoint->sockets().empty());
  EXPECT_EQ(pair.dialer->close_reason(), (CloseReason{CloseReason::Kind::Application, 0, ""}));
  // The port is free again, the id can be bound anew.
  auto again = bind("192.168.1.20", 2);
  EXPECT_EQ(again.endpoint->id(), b.endpoint->id());
}

TEST_F(Network, ARelayAddedToARunningEndpointCarriesDialsUntilItIsRemoved) {
  net.add_relay(kRelay);
  auto a = bind("203.0.113.5", 1, kRelay);
  auto b = bind("192.168.1.20", 2);
  net.set_conditions(a.ip, b.ip, {.direct = false});
  const DialAddress via_relay{b.endpoint->id(), kRelay, {}};
  EXPECT_FALSE(finish(a.endpoint->connect(via_relay, kAlpn)));  // b is homed on no relay
  b.endpoint->add_relay(kRelay);
  EXPECT_EQ(b.endpoint->relay_url(), kRelay);
  auto relayed = connect(a, b, via_relay);
  EXPECT_EQ(relayed.acceptor->remote_address(), std::nullopt);
  b.endpoint->remove_relay(kRelay);
  EXPECT_EQ(b.endpoint->relay_url(), std::nullopt);
  EXPECT_FALSE(finish(a.endpoint->connect(via_relay, kAlpn)));
}

// One script: two hosts over a lossy link exchanging a few hundred writes.
std::vector<std::string> run_script(std::uint64_t seed) {
  runtime::Runtime rt({.driven = true});
  SimulatedNetwork net(rt, seed);
  net.set_default_conditions({.latency = 20ms, .loss = 0.3});
  std::vector<std::shared_ptr<Endpoint>> endpoints;
  for (auto [ip, s] : {std::pair{"192.168.7.1", 1}, std::pair{"192.168.7.2", 2}}) {
    std::optional<std::expected<std::shared_ptr<Endpoint>, std::string>> bound;
    runtime::spawn(rt, [](P2pTransport& t, EndpointOptions o, auto& out) -> Task<void> {
      out = co_await t.bind(std::move(o));
    }(net.host(ip), EndpointOptions{secret_of(static_cast<std::uint8_t>(s)), {kAlpn}, std::nullopt, 0, {}}, bound));
    rt.run_until_idle();
    endpoints.push_back(**bound);
  }
  runtime::spawn(rt, [](std::shared_ptr<Endpoint> e) -> Task<void> {
    auto incoming = co_await e->accept();
    auto connection = co_await incoming->accept();
    auto stream = co_await (*connection)->accept_bi();
    std::vector<std::uint8_t> buffer(1000);
    for (;;) {
      auto got = co_await stream->recv->read(buffer);
      if (!got || *got == 0) break;
    }
  }(endpoints[1]));
  runtime::spawn(rt, [](std::shared_ptr<Endpoint> from, std::shared_ptr<Endpoint> to) -> Task<void> {
    DialAddress address{to->id(), std::nullopt, to->sockets()};  // named: see runtime/task.h
    auto connection = co_await from->connect(address, kAlpn);
    auto stream = co_await (*connection)->open_bi();
    const std::vector<std::uint8_t> chunk(700, 1);
    for (int i = 0; i < 300; ++i) co_await stream->send->write_all(chunk);
    (void)stream->send->finish();
  }(endpoints[0], endpoints[1]));
  rt.advance(60s);
  return net.trace();
}

TEST(SimulatedNetworkScript, OneScriptAndSeedRunTwiceGiveTheSameEventsInTheSameOrderAtTheSameTimes) {
  auto first = run_script(11);
  auto second = run_script(11);
  EXPECT_GT(first.size(), 300u);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, run_script(12));  // the losses follow the seed
}

}  // namespace
}  // namespace qm::sync_lan

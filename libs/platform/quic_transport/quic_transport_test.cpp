#include "platform/quic_transport/quic_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <random>

#include <string>
#include <vector>

#include "platform/quic_transport/testing/datagram_proxy.h"
#include "platform/quic_transport/testing/quic_fixture.h"
#include "base/bytes.h"
#include "runtime/task.h"
#include "runtime/timeout.h"

namespace qm::platform {
namespace {

using namespace sync_lan;
using namespace std::chrono_literals;
using runtime::Task;
using testing::address_of;
using testing::kAlpn;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct Pair {
  std::shared_ptr<Connection> dialer;
  std::shared_ptr<Connection> acceptor;
};

Task<std::expected<std::shared_ptr<Connection>, ConnectError>> accept_one(std::shared_ptr<Endpoint> endpoint) {
  auto incoming = co_await endpoint->accept();
  if (!incoming) co_return std::unexpected(ConnectError{{{"no attempt", std::nullopt}}});
  auto accepted = co_await incoming->accept();
  co_return accepted;
}

class QuicTransportTest : public ::testing::Test {
 protected:
  template <typename T>
  T run(Task<T> task) {
    return testing::run_on(net.rt, std::move(task));
  }

  Pair connect(const std::shared_ptr<Endpoint>& from, const std::shared_ptr<Endpoint>& to) {
    auto accepted = testing::start_on(net.rt, accept_one(to));
    auto dialed = run(from->connect(address_of(*to), kAlpn));
    EXPECT_TRUE(dialed) << (dialed ? "" : dialed.error().text());
    auto taken = accepted.get();
    EXPECT_TRUE(taken) << (taken ? "" : taken.error().text());
    if (!dialed || !taken) std::abort();
    return {*dialed, *taken};
  }

  testing::QuicLoopback net;
};

Task<std::string> read_all(RecvStream& stream) {
  std::string text;
  std::array<std::uint8_t, 4096> buffer{};
  for (;;) {
    auto got = co_await stream.read(buffer);
    if (!got || *got == 0) co_return text;
    text.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
}

Task<std::expected<BiStream, CloseReason>> open_and_send(std::shared_ptr<Connection> connection, std::string text) {
  auto opened = co_await connection->open_bi();
  if (!opened) co_return opened;
  const auto bytes = bytes_of(text);
  auto written = co_await opened->send->write_all(bytes);
  if (!written) co_return std::unexpected(CloseReason{});
  (void)opened->send->finish();
  co_return opened;
}

TEST_F(QuicTransportTest, TwoEndpointsOnLoopbackKnowEachOthersKeyAndTalkOverAStreamBothWays) {
  auto a = net.bind(1);
  auto b = net.bind(2);
  ASSERT_EQ(a->sockets().size(), 1u);
  EXPECT_EQ(a->sockets()[0].ip, "127.0.0.1");
  EXPECT_NE(a->sockets()[0].port, 0);
  EXPECT_EQ(a->id(), endpoint_id_of_secret(testing::secret_of(1)));
  auto pair = connect(a, b);
  EXPECT_EQ(pair.dialer->remote_endpoint_id(), b->id());
  EXPECT_EQ(pair.acceptor->remote_endpoint_id(), a->id());
  EXPECT_EQ(pair.dialer->alpn(), kAlpn);
  EXPECT_EQ(pair.acceptor->alpn(), kAlpn);
  EXPECT_EQ(pair.dialer->remote_address(), b->sockets()[0]);
  EXPECT_EQ(pair.acceptor->remote_address(), a->sockets()[0]);
  EXPECT_EQ(pair.dialer->paths(),
            (std::vector<TransportPath>{{TransportPath::Kind::Direct, b->sockets()[0], {}}}));

  const std::string big(300'000, 'q');
  auto sent = run(open_and_send(pair.dialer, "hello " + big));
  ASSERT_TRUE(sent);
  auto taken = run(pair.acceptor->accept_bi());
  ASSERT_TRUE(taken);
  EXPECT_EQ(run(read_all(*taken->recv)), "hello " + big);
  const auto reply = bytes_of("back");
  ASSERT_TRUE(run(taken->send->write_all(reply)));
  ASSERT_TRUE(taken->send->finish());
  EXPECT_EQ(run(read_all(*sent->recv)), "back");
  EXPECT_EQ(pair.dialer->close_reason(), std::nullopt);
}

TEST_F(QuicTransportTest, CloseCodesAndReasonsArriveAsSent) {
  struct Case {
    std::uint64_t code;
    const char* reason;
    bool dialer_closes;
  };
  const Case cases[] = {{0, "", true},         {1, "not paired", false}, {2, "version", true},
                        {3, "lan only", false}, {4, "endpoint", true},     {5, "failed", false}};
  auto a = net.bind(1);
  auto b = net.bind(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    auto pair = connect(a, b);
    auto& closing = c.dialer_closes ? pair.dialer : pair.acceptor;
    auto& other = c.dialer_closes ? pair.acceptor : pair.dialer;
    ASSERT_TRUE(closing->close(c.code, c.reason));
    EXPECT_EQ(run(other->closed()), (CloseReason{CloseReason::Kind::Application, c.code, c.reason}));
    EXPECT_EQ(closing->close_reason(), (CloseReason{CloseReason::Kind::LocallyClosed, c.code, c.reason}));
    EXPECT_EQ(closing->close(9, "again"), std::unexpected(*closing->close_reason()));
    auto opened = run(other->open_bi());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), (CloseReason{CloseReason::Kind::Application, c.code, c.reason}));
  }
}

TEST_F(QuicTransportTest, AnAttemptRefusedOrDroppedUnansweredFailsWithConnectionRefused) {
  auto a = net.bind(1);
  auto b = net.bind(2);
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropped" : "refused");
    auto attempt = testing::start_on(net.rt, b->accept());
    auto dialing = testing::start_on(net.rt, a->connect(address_of(*b), kAlpn));
    auto incoming = attempt.get();
    ASSERT_TRUE(incoming);
    EXPECT_EQ(incoming->remote_address(), a->sockets()[0]);
    if (drop) {
      incoming.reset();
    } else {
      incoming->refuse();
    }
    auto dialed = dialing.get();
    ASSERT_FALSE(dialed);
    ASSERT_EQ(dialed.error().chain.size(), 2u);
    EXPECT_EQ(dialed.error().chain[1].text, "the connection was refused");
    EXPECT_EQ(dialed.error().chain[1].connection,
              (CloseReason{CloseReason::Kind::Transport, kConnectionRefused, "refused"}));
  }
}

TEST_F(QuicTransportTest, TheHookRejectingAfterTheHandshakeFailsTheDialWithItsCodeAndReason) {
  ConnectionHook gate;
  gate.after_handshake = [](const EndpointId&, bool incoming) {
    return incoming ? HookVerdict::rejected(1, "not paired") : HookVerdict::allowed();
  };
  auto a = net.bind(1);
  auto b = net.bind(2, gate);
  auto accepted = testing::start_on(net.rt, accept_one(b));
  auto dialed = run(a->connect(address_of(*b), kAlpn));
  ASSERT_FALSE(dialed);
  EXPECT_EQ(dialed.error().chain.back().connection, (CloseReason{CloseReason::Kind::Application, 1, "not paired"}));
  auto taken = accepted.get();
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().chain.back().connection, (CloseReason{CloseReason::Kind::LocallyClosed, 1, "not paired"}));
}

TEST_F(QuicTransportTest, ADialedIdOtherThanThePeersKeyIsSeenAndClosedWithEndpoint) {
  auto a = net.bind(1);
  auto b = net.bind(2);
  auto accepted = testing::start_on(net.rt, accept_one(b));
  auto address = address_of(*b);
  address.id = endpoint_id_of_secret(testing::secret_of(9));
  auto dialed = run(a->connect(address, kAlpn));
  ASSERT_TRUE(dialed);
  auto taken = accepted.get();
  ASSERT_TRUE(taken);
  // The handshake vouches for the key the peer holds, not for the one dialed.
  EXPECT_EQ((*dialed)->remote_endpoint_id(), b->id());
  ASSERT_TRUE((*dialed)->close(4, "endpoint"));
  EXPECT_EQ(run((*taken)->closed()), (CloseReason{CloseReason::Kind::Application, 4, "endpoint"}));
}

TEST_F(QuicTransportTest, APeerWithoutOneSelfSignedEd25519CertificateIsTurnedAwayEitherWay) {
  struct Case {
    const char* name;
    PresentedCertificate form;
    std::vector<std::string> failures;
  };
  // GnuTLS may send a chain's end certificate alone; it is then turned away as not self-signed.
  const Case cases[] = {
      {"another key type", PresentedCertificate::OtherKeyType, {"the peer's certificate is not of an Ed25519 key"}},
      {"a chain", PresentedCertificate::Chain,
       {"the peer presented a certificate chain", "the peer's certificate is not self-signed"}},
  };
  auto good = net.bind(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bad_transport = make_quic_transport(net.rt, {.bind_ip = "127.0.0.1", .certificate = c.form});
    auto bad = net.bind(3, {}, bad_transport.get());
    // The bad one dials: the good one's accept fails.
    auto accepted = testing::start_on(net.rt, accept_one(good));
    auto dialed = run(bad->connect(address_of(*good), kAlpn));
    EXPECT_FALSE(dialed);
    auto taken = accepted.get();
    ASSERT_FALSE(taken);
    EXPECT_THAT(c.failures, ::testing::Contains(taken.error().chain.back().text));
    // The good one dials the bad one: its connect fails.
    auto bad_accepts = testing::start_on(net.rt, accept_one(bad));
    auto good_dialed = run(good->connect(address_of(*bad), kAlpn));
    ASSERT_FALSE(good_dialed);
    EXPECT_THAT(c.failures, ::testing::Contains(good_dialed.error().chain.back().text));
    EXPECT_FALSE(bad_accepts.get());
    run(bad->close());
  }
}

TEST_F(QuicTransportTest, AProtocolTheOtherSideDoesNotSpeakFailsTheDial) {
  auto a = net.bind(1);
  auto b = net.bind(2);
  auto accepted = testing::start_on(net.rt, accept_one(b));
  auto dialed = run(a->connect(address_of(*b), "other/1"));
  ASSERT_FALSE(dialed);
  EXPECT_EQ(dialed.error().chain.back().connection->kind, CloseReason::Kind::Transport);
  EXPECT_EQ(dialed.error().chain.back().connection->code, 0x178u);
  EXPECT_FALSE(accepted.get());
}

TEST_F(QuicTransportTest, AClosedEndpointRefusesAttemptsAndItsPortCanBeBoundAgain) {
  auto a = net.bind(1);
  auto b = net.bind(2);
  auto pair = connect(a, b);
  const auto port = b->sockets()[0].port;
  run(b->close());
  EXPECT_TRUE(b->is_closed());
  EXPECT_EQ(run(pair.dialer->closed()), (CloseReason{CloseReason::Kind::Application, 0, ""}));
  auto options = testing::endpoint_options(2);
  options.port = port;
  auto again = run(net.transport->bind(options));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)->sockets()[0].port, port);
  auto in_use = run(net.transport->bind(options));
  ASSERT_FALSE(in_use);
  EXPECT_NE(in_use.error().find("failed to bind 127.0.0.1:"), std::string::npos) << in_use.error();
}

// One echo over a new stream: the connection still carries data.
Task<std::string> echo(std::shared_ptr<Connection> dialer, std::shared_ptr<Connection> acceptor, std::string text) {
  auto sent = co_await open_and_send(dialer, text);
  if (!sent) co_return "open failed";
  auto taken = co_await acceptor->accept_bi();
  if (!taken) co_return "accept failed";
  auto got = co_await read_all(*taken->recv);
  const auto reply = bytes_of(got);
  auto written = co_await taken->send->write_all(reply);
  if (!written) co_return "write failed";
  (void)taken->send->finish();
  co_return co_await read_all(*sent->recv);
}

TEST_F(QuicTransportTest, GarbageTruncatedPacketsAndAStatelessResetFloodAreDroppedAndTheConnectionLives) {
  auto a = net.bind(1);
  auto b = net.bind(2);
  testing::DatagramProxy proxy(b->sockets()[0]);
  auto accepted = testing::start_on(net.rt, accept_one(b));
  auto dialed = run(a->connect({b->id(), std::nullopt, {proxy.address()}}, kAlpn));
  ASSERT_TRUE(dialed) << dialed.error().text();
  auto taken = accepted.get();
  ASSERT_TRUE(taken);
  EXPECT_EQ(run(echo(*dialed, *taken, "before")), "before");

  std::mt19937 random(5);
  // Datagrams of noise, each size from one byte to a full packet.
  for (int i = 0; i < 300; ++i) {
    Bytes noise(1 + random() % 1400);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    proxy.inject(noise);
  }
  // Real packets of this connection, cut short.
  const auto seen = proxy.from_dialer();
  ASSERT_FALSE(seen.empty());
  for (const auto& packet : seen)
    for (std::size_t cut : {std::size_t{1}, std::size_t{5}, std::size_t{20}, packet.size() / 2, packet.size() - 1})
      if (cut < packet.size()) proxy.inject(std::span(packet.data(), cut));
  // A flood of short-header packets to the connection's id, each ending in a made-up reset token.
  const auto short_header = std::find_if(seen.rbegin(), seen.rend(), [](const Bytes& p) { return (p[0] & 0x80) == 0; });
  ASSERT_NE(short_header, seen.rend());
  for (int i = 0; i < 2000; ++i) {
    Bytes reset(short_header->begin(), short_header->begin() + 19);
    reset[0] = static_cast<std::uint8_t>(0x40 | (random() & 0x3f));
    reset.resize(19 + 24 + random() % 40);
    randombytes_buf(reset.data() + 19, reset.size() - 19);
    proxy.inject(reset);
  }
  EXPECT_EQ(run(echo(*dialed, *taken, "after")), "after");
  EXPECT_EQ((*dialed)->close_reason(), std::nullopt);
  EXPECT_EQ((*taken)->close_reason(), std::nullopt);
  // The endpoint still takes new connections.
  auto c = net.bind(3);
  auto pair = connect(c, b);
  EXPECT_EQ(run(echo(pair.dialer, pair.acceptor, "new")), "new");
}

TEST_F(QuicTransportTest, ADeadPathTimesBothSidesOutAfterTheIdleTimeOut) {
  testing::QuicLoopback quick({.idle_timeout = 300ms});
  auto a = quick.bind(1);
  auto b = quick.bind(2);
  testing::DatagramProxy proxy(b->sockets()[0]);
  auto accepted = testing::start_on(quick.rt, accept_one(b));
  auto dialed = testing::run_on(quick.rt, a->connect({b->id(), std::nullopt, {proxy.address()}}, kAlpn));
  ASSERT_TRUE(dialed);
  auto taken = accepted.get();
  ASSERT_TRUE(taken);
  auto opened = testing::run_on(quick.rt, (*dialed)->open_bi());
  ASSERT_TRUE(opened);
  proxy.set_dropping(true);
  const CloseReason timed_out{CloseReason::Kind::TimedOut, 0, {}};
  EXPECT_EQ(testing::run_on(quick.rt, (*dialed)->closed()), timed_out);
  EXPECT_EQ(testing::run_on(quick.rt, (*taken)->closed()), timed_out);
  std::array<std::uint8_t, 4> buffer{};
  auto read = testing::run_on(quick.rt, opened->recv->read(buffer));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), (StreamError{StreamError::Kind::ConnectionLost, 0, timed_out}));
}

// The relay an endpoint was bound with, or was given, is the one it reports; an endpoint without
// one of its own dials no relay, whatever the address names.
TEST_F(QuicTransportTest, ARelayIsReportedAndAnEndpointWithoutOneDialsNoRelay) {
  auto options = testing::endpoint_options(1);
  options.relay_url = "https://relay.example.net/";
  auto a = run(net.transport->bind(options));
  ASSERT_TRUE(a);
  EXPECT_EQ((*a)->relay_url(), "https://relay.example.net/");
  (*a)->add_relay("https://other.example.net/");
  EXPECT_EQ((*a)->relay_url(), "https://other.example.net/");
  auto b = net.bind(2);
  auto dialed = run(b->connect({(*a)->id(), "https://other.example.net/", {}}, kAlpn));
  ASSERT_FALSE(dialed);
  EXPECT_EQ(dialed.error().chain.back().text, "no address or relay reaches the endpoint");
  (*a)->remove_relay("https://other.example.net/");
  EXPECT_EQ((*a)->relay_url(), std::nullopt);
}

Task<std::expected<std::size_t, StreamError>> read_some(RecvStream& stream) {
  std::array<std::uint8_t, 16> buffer{};
  auto got = co_await stream.read(buffer);
  co_return got;
}

// The answering side of the many-streams test: it takes one stream and answers on it.
Task<bool> take_one(std::shared_ptr<Connection> connection) {
  auto taken = co_await connection->accept_bi();
  if (!taken) co_return false;
  auto got = co_await read_some(*taken->recv);
  if (!got || *got == 0) co_return false;
  const auto reply = bytes_of("k");
  auto written = co_await taken->send->write_all(reply);
  if (!written) co_return false;
  (void)taken->send->finish();
  // Held until the connection ends, as the node holds a session's stream.
  auto ended = co_await connection->closed();
  (void)ended;
  co_return true;
}

Task<std::vector<BiStream>> open_many(std::shared_ptr<Connection> connection, int count) {
  std::vector<BiStream> streams;
  const auto one = bytes_of("x");
  for (int i = 0; i < count; ++i) {
    auto opened = co_await connection->open_bi();
    if (!opened) break;
    auto written = co_await opened->send->write(one);
    (void)written;
    streams.push_back(std::move(*opened));
  }
  co_return streams;
}

TEST_F(QuicTransportTest, APeerOpeningAThousandStreamsGetsOneTakenAndTheRestRefused) {
  auto a = net.bind(1);
  auto b = net.bind(2);
  auto pair = connect(a, b);
  auto taker = testing::start_on(net.rt, take_one(pair.acceptor));
  auto streams = run(open_many(pair.dialer, 1000));
  ASSERT_EQ(streams.size(), 1000u);
  int answered = 0;
  int refused = 0;
  int waiting = 0;
  for (auto& stream : streams) {
    auto got = run(runtime::with_timeout(100ms, read_some(*stream.recv)));
    if (!got) {
      ++waiting;
    } else if (!*got) {
      EXPECT_EQ(got->error().kind, StreamError::Kind::Reset);
      ++refused;
    } else if (**got == 1) {
      ++answered;
    }
  }
  EXPECT_EQ(answered, 1);
  // Those the other side holds unaccepted wait; every other one was refused.
  EXPECT_LE(waiting, 4);
  EXPECT_EQ(answered + refused + waiting, 1000);
  EXPECT_EQ(pair.dialer->close_reason(), std::nullopt);
  ASSERT_TRUE(pair.dialer->close(0, ""));
  EXPECT_TRUE(taker.get());
}

}  // namespace
}  // namespace qm::platform

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/quic_transport/relay_protocol.h"
#include "platform/quic_transport/testing/datagram_proxy.h"
#include "runtime/task.h"
#include "runtime/timeout.h"
#include "tests/sync_relay/testing/relay_fixture.h"

namespace qm::testing {
namespace {

using namespace std::chrono_literals;
using platform::testing::run_on;
using platform::testing::start_on;
using sync_lan::BiStream;
using sync_lan::Connection;
using sync_lan::ConnectError;
using sync_lan::Endpoint;
using sync_lan::PathNotice;
using sync_lan::TransportPath;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Echoes what each stream the other side opens brings, until the connection ends.
runtime::Task<void> echo_streams(std::shared_ptr<Connection> connection) {
  for (;;) {
    auto stream = co_await connection->accept_bi();
    if (!stream) co_return;
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
      auto got = co_await stream->recv->read(buffer);
      if (!got || *got == 0) break;
      if (!co_await stream->send->write_all(std::span(buffer.data(), *got))) break;
    }
    (void)stream->send->finish();
  }
}

// The accepting side: takes one connection and echoes its streams.
runtime::Task<std::expected<std::shared_ptr<Connection>, ConnectError>> accept_and_echo(runtime::Runtime& rt,
                                                                                       Endpoint& endpoint) {
  auto incoming = co_await endpoint.accept();
  if (!incoming) co_return std::unexpected(ConnectError{{{"the endpoint closed", std::nullopt}}});
  auto connection = co_await incoming->accept();
  if (connection) runtime::spawn(rt, echo_streams(*connection));
  co_return connection;
}

// Writes `bytes` on a new stream and reads the same number of bytes back.
runtime::Task<std::vector<std::uint8_t>> round_trip(Connection& connection, std::vector<std::uint8_t> bytes) {
  auto stream = co_await connection.open_bi();
  if (!stream) co_return std::vector<std::uint8_t>{};
  if (!co_await stream->send->write_all(bytes)) co_return std::vector<std::uint8_t>{};
  std::vector<std::uint8_t> back(bytes.size());
  if (!co_await stream->recv->read_exact(back)) co_return std::vector<std::uint8_t>{};
  // Nothing more than what was written comes back.
  (void)stream->send->finish();
  std::array<std::uint8_t, 16> more{};
  auto rest = co_await stream->recv->read(more);
  if (!rest || *rest != 0) co_return std::vector<std::uint8_t>{};
  co_return back;
}

// Asks the path watch for its next notice, giving up after `limit`.
runtime::Task<std::optional<PathNotice>> next_notice(sync_lan::PathWatch& watch, std::chrono::milliseconds limit) {
  auto notice = co_await runtime::with_timeout(limit, watch.next());
  if (!notice) co_return std::nullopt;
  co_return *notice;
}

runtime::Task<std::optional<sync_lan::CloseReason>> closed_within(Connection& connection,
                                                                  std::chrono::milliseconds limit) {
  auto reason = co_await runtime::with_timeout(limit, connection.closed());
  if (!reason) co_return std::nullopt;
  co_return *reason;
}

class RelayTransport : public ::testing::Test {
 protected:
  RelayedLoopback loop;
};

TEST_F(RelayTransport, EndpointsWithoutADirectAddressTalkThroughTheRelay) {
  auto a = loop.bind(1);
  auto b = loop.bind(2);
  EXPECT_EQ(a->relay_url(), loop.relay->url());
  auto accepted = start_on(loop.net.rt, accept_and_echo(loop.net.rt, *b));
  auto connected = run_on(loop.net.rt, a->connect(loop.through_relay(*b), platform::testing::kAlpn));
  ASSERT_TRUE(connected) << connected.error().text();
  auto& connection = **connected;
  EXPECT_EQ(connection.remote_endpoint_id(), b->id());
  EXPECT_EQ(connection.paths(), (std::vector<TransportPath>{{TransportPath::Kind::Relay, {}, loop.relay->url()}}));
  EXPECT_EQ(connection.remote_address(), std::nullopt);

  const auto payload = std::vector<std::uint8_t>(300'000, 0x5a);
  EXPECT_EQ(run_on(loop.net.rt, round_trip(connection, payload)), payload);
  auto server = accepted.get();
  ASSERT_TRUE(server) << server.error().text();
  EXPECT_EQ((*server)->remote_endpoint_id(), a->id());
  EXPECT_EQ((*server)->paths(), (std::vector<TransportPath>{{TransportPath::Kind::Relay, {}, loop.relay->url()}}));
  EXPECT_EQ((*server)->remote_address(), std::nullopt);
  EXPECT_GT(loop.relay->forwarded(), 0u);
  // Closing the endpoint sends its close through the relay before the link ends: the other side
  // reads code 0 rather than timing out.
  run_on(loop.net.rt, a->close());
  EXPECT_EQ(run_on(loop.net.rt, closed_within(**server, 5s)),
            (sync_lan::CloseReason{sync_lan::CloseReason::Kind::Application, 0, ""}));
  run_on(loop.net.rt, b->close());
}

TEST_F(RelayTransport, ARelayedConnectionMovesToTheDirectAddressOnceItAnswers) {
  auto a = loop.bind(1);
  auto b = loop.bind(2);
  // The direct path goes through a proxy that drops everything until the test opens it.
  platform::testing::DatagramProxy proxy(b->sockets().front());
  proxy.set_dropping(true);
  auto accepted = start_on(loop.net.rt, accept_and_echo(loop.net.rt, *b));
  auto connected = run_on(loop.net.rt, a->connect(loop.through_relay(*b, {proxy.address()}), platform::testing::kAlpn));
  ASSERT_TRUE(connected) << connected.error().text();
  auto connection = *connected;
  auto watch = connection->watch_paths();
  EXPECT_EQ(run_on(loop.net.rt, round_trip(*connection, bytes_of("before"))), bytes_of("before"));
  auto server = accepted.get();
  ASSERT_TRUE(server);
  auto server_watch = (*server)->watch_paths();
  // While the direct path drops, migrations are tried and fail: the connection stays relayed.
  EXPECT_EQ(run_on(loop.net.rt, next_notice(*watch, 2500ms)), std::nullopt);
  EXPECT_EQ(connection->paths().front().kind, TransportPath::Kind::Relay);

  proxy.set_dropping(false);
  auto moved = run_on(loop.net.rt, next_notice(*watch, 10s));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->paths, (std::vector<TransportPath>{{TransportPath::Kind::Direct, proxy.address(), {}}}));
  EXPECT_EQ(connection->remote_address(), proxy.address());
  auto seen = run_on(loop.net.rt, next_notice(*server_watch, 10s));
  ASSERT_TRUE(seen);
  ASSERT_EQ(seen->paths.size(), 1u);
  EXPECT_EQ(seen->paths.front().kind, TransportPath::Kind::Direct);
  EXPECT_EQ((*server)->remote_address(), seen->paths.front().address);
  // The connection goes on over the direct path.
  const auto forwarded = loop.relay->forwarded();
  const auto payload = std::vector<std::uint8_t>(100'000, 0x33);
  EXPECT_EQ(run_on(loop.net.rt, round_trip(*connection, payload)), payload);
  EXPECT_LT(loop.relay->forwarded() - forwarded, 10u);
  run_on(loop.net.rt, a->close());
  run_on(loop.net.rt, b->close());
}

TEST_F(RelayTransport, ARelayIsAddedToAndRemovedFromARunningEndpoint) {
  auto a = loop.bind(1, false);
  auto b = loop.bind(2);
  EXPECT_EQ(a->relay_url(), std::nullopt);
  // Without a relay of its own an endpoint dials direct addresses only: here there are none.
  auto refused = run_on(loop.net.rt, a->connect(loop.through_relay(*b), platform::testing::kAlpn));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain.back().text, "no address or relay reaches the endpoint");

  a->add_relay(loop.relay->url());
  EXPECT_EQ(a->relay_url(), loop.relay->url());
  ASSERT_TRUE(loop.relay->wait_for_endpoint(a->id()));
  auto accepted = start_on(loop.net.rt, accept_and_echo(loop.net.rt, *b));
  auto connected = run_on(loop.net.rt, a->connect(loop.through_relay(*b), platform::testing::kAlpn));
  ASSERT_TRUE(connected) << connected.error().text();
  EXPECT_EQ(run_on(loop.net.rt, round_trip(**connected, bytes_of("relayed"))), bytes_of("relayed"));
  ASSERT_TRUE(accepted.get());

  a->remove_relay(loop.relay->url());
  EXPECT_EQ(a->relay_url(), std::nullopt);
  auto after = run_on(loop.net.rt, a->connect(loop.through_relay(*b), platform::testing::kAlpn));
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().chain.back().text, "no address or relay reaches the endpoint");
  run_on(loop.net.rt, a->close());
  run_on(loop.net.rt, b->close());
}

TEST_F(RelayTransport, ARelayWhoseCertificateIsNotTrustedIsNotUsed) {
  platform::testing::QuicLoopback untrusting;
  auto options = platform::testing::endpoint_options(7);
  options.relay_url = loop.relay->url();
  auto bound = run_on(untrusting.rt, untrusting.transport->bind(std::move(options)));
  ASSERT_TRUE(bound);
  EXPECT_FALSE(loop.relay->wait_for_endpoint((*bound)->id(), 1500ms));
  run_on(untrusting.rt, (*bound)->close());
}

TEST_F(RelayTransport, ARelayThatRepliesDatagramsChangesNothingOfWhatArrives) {
  auto a = loop.bind(1);
  auto b = loop.bind(2);
  loop.relay->set_replaying(true);
  auto accepted = start_on(loop.net.rt, accept_and_echo(loop.net.rt, *b));
  auto connected = run_on(loop.net.rt, a->connect(loop.through_relay(*b), platform::testing::kAlpn));
  ASSERT_TRUE(connected) << connected.error().text();
  std::vector<std::uint8_t> payload(200'000);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(run_on(loop.net.rt, round_trip(**connected, payload)), payload);
  ASSERT_TRUE(accepted.get());
  run_on(loop.net.rt, a->close());
  run_on(loop.net.rt, b->close());
}

// A relay that hands a dial to another endpoint: its answers come from a relay path the dial
// does not know and are dropped, and the dial times out. One that also names the other endpoint's
// answers as the dialed one's, or names another sender than the one that sent: the certificate
// that answers is not that of the endpoint the relay path belongs to, and the side that sees it
// closes the connection.
TEST_F(RelayTransport, ARelayThatMisdirectsOrImpersonatesGetsTheConnectionClosed) {
  auto a = loop.bind(1);
  auto b = loop.bind(2);
  auto c = loop.bind(3);
  const std::string failure = "the relay named another endpoint than the one that answered";
  struct Case {
    const char* name;
    std::function<void()> fault;
    Endpoint* accepting;
    std::string dial_failure;
    std::optional<std::string> accept_failure;  // none: whatever ended its handshake
  };
  const Case cases[] = {
      {"meant for b, handed to c", [&] { loop.relay->set_misdirecting(std::pair(b->id(), c->id())); }, c.get(),
       "timed out", std::nullopt},
      {"c played as b", [&] { loop.relay->set_impersonating(std::pair(b->id(), c->id())); }, c.get(), failure,
       std::nullopt},
      {"a played as c", [&] { loop.relay->set_impersonating(std::pair(c->id(), a->id())); }, b.get(), "closed by peer",
       failure},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    k.fault();
    auto accepting = start_on(loop.net.rt, accept_and_echo(loop.net.rt, *k.accepting));
    auto connected = run_on(loop.net.rt, a->connect(loop.through_relay(*b), platform::testing::kAlpn));
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().chain.back().text, k.dial_failure);
    loop.relay->set_misdirecting(std::nullopt);
    loop.relay->set_impersonating(std::nullopt);
    // The side that answered never gets a connection either.
    auto accepted = accepting.get();
    ASSERT_FALSE(accepted);
    if (k.accept_failure) {
      EXPECT_EQ(accepted.error().chain.back().text, *k.accept_failure);
    }
  }
  // The relay mended, the same endpoints connect.
  auto accepting = start_on(loop.net.rt, accept_and_echo(loop.net.rt, *b));
  auto connected = run_on(loop.net.rt, a->connect(loop.through_relay(*b), platform::testing::kAlpn));
  ASSERT_TRUE(connected) << connected.error().text();
  EXPECT_EQ(run_on(loop.net.rt, round_trip(**connected, bytes_of("mended"))), bytes_of("mended"));
  ASSERT_TRUE(accepting.get());
  for (auto* endpoint : {&a, &b, &c}) run_on(loop.net.rt, (*endpoint)->close());
}

TEST(RelayProtocol, FramesAndHostsRead) {
  std::vector<std::uint8_t> buffer;
  const std::array<std::uint8_t, 3> head{1, 2, 3};
  ASSERT_TRUE(platform::relay::append_frame(buffer, platform::relay::FrameType::Send, head, head));
  const auto whole = buffer;
  // A frame in pieces is taken only once all of it is there.
  std::vector<std::uint8_t> partial(whole.begin(), whole.begin() + 4);
  auto none = platform::relay::take_frame(partial);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  auto frame = platform::relay::take_frame(buffer);
  ASSERT_TRUE(frame && *frame);
  EXPECT_EQ((*frame)->payload, (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3}));
  EXPECT_TRUE(buffer.empty());
  std::vector<std::uint8_t> unknown{9, 0, 0};
  EXPECT_FALSE(platform::relay::take_frame(unknown));
  EXPECT_FALSE(platform::relay::append_frame(buffer, platform::relay::FrameType::Send,
                                             std::vector<std::uint8_t>(platform::relay::kMaxPayload + 1)));

  struct Case {
    std::string url;
    std::optional<std::string> host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"https://relay.example.net/", "relay.example.net", 443},
      {"https://127.0.0.1:4433/", "127.0.0.1", 4433},
      {"https://[::1]:8443/path", "::1", 8443},
      {"http://relay.example.net/", std::nullopt, 0},
      {"https://relay.example.net:0/", std::nullopt, 0},
      {"https://relay.example.net:99999/", std::nullopt, 0},
      {"https://user@relay.example.net/", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto host = platform::relay::relay_host_of(c.url);
    EXPECT_EQ(host.has_value(), c.host.has_value()) << c.url;
    if (host && c.host) {
      EXPECT_EQ(host->host, *c.host) << c.url;
      EXPECT_EQ(host->port, c.port) << c.url;
    }
  }
}

TEST(RelayProtocol, ASignatureHoldsForItsOwnNonceAndKeyOnly) {
  const auto secret = platform::testing::secret_of(4);
  const auto id = sync_lan::endpoint_id_of_secret(secret);
  platform::relay::Nonce nonce{};
  nonce.fill(7);
  const auto signature = platform::relay::sign_nonce(secret, nonce);
  EXPECT_TRUE(platform::relay::signature_holds(id, nonce, signature));
  auto other_nonce = nonce;
  other_nonce[0] ^= 1;
  EXPECT_FALSE(platform::relay::signature_holds(id, other_nonce, signature));
  EXPECT_FALSE(platform::relay::signature_holds(sync_lan::endpoint_id_of_secret(platform::testing::secret_of(5)), nonce,
                                                signature));
}

}  // namespace
}  // namespace qm::testing

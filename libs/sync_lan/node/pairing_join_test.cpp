#include "sync_lan/node/pairing_join.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/task.h"
#include "sync_lan/node/testing/node_fixture.h"
#include "sync_lan/stream_frame.h"

namespace qm::sync_lan {
namespace {

using Kind = NodeError::Kind;
using namespace std::chrono_literals;
using sync_protocol::PairingSecret;
using sync_protocol::PairingStep;
using testing::app_close;

PairingSecret code(std::string text) { return {PairingSecret::Code{std::move(text)}}; }

// How a scripted offering device behaves once it has read the joiner's last message.
enum class LastFrame { CloseWithZero, CloseWithFailed, StaySilent };

// An offering device the test scripts, in place of a node: the exchange as the protocol has it,
// then what `last` says; `claimed` is the endpoint id it says is its own. Records how the
// connection ended.
struct ScriptedOffer {
  testing::Peer peer;
  LastFrame last = LastFrame::CloseWithZero;
  bool silent = false;  // reads the first frame and answers nothing
  std::optional<std::string> claimed;
  std::shared_ptr<std::optional<CloseReason>> ended = std::make_shared<std::optional<CloseReason>>();
};

runtime::Task<void> run_offer(ScriptedOffer offer) {
  auto incoming = co_await offer.peer.endpoint->accept();
  if (!incoming) co_return;
  auto accepted = co_await incoming->accept();
  if (!accepted) co_return;
  auto connection = *accepted;
  auto stream = co_await connection->accept_bi();
  if (!stream) co_return;
  sync_protocol::DeviceInfo own{"offer-id", "Offer", sync_protocol::DeviceKind::Computer, "Linux",
                                offer.claimed.value_or(offer.peer.endpoint->id().to_text()), std::nullopt, {}};
  auto state = sync_protocol::start_offering(code("123456"), testing::key_of(0x61), own);
  bool first = true;
  for (;;) {
    auto frame = co_await read_stream_frame(*connection, *stream->recv);
    if (!frame || !*frame) break;
    if (offer.silent) break;
    ByteView message = **frame;
    if (first) message = message.subspan(1);
    first = false;
    PairingStep step = sync_protocol::pairing_step(state, message);
    if (auto* out = std::get_if<PairingStep::Send>(&step.outcome)) {
      if (!co_await write_stream_frame(*connection, *stream->send, out->message)) break;
      continue;
    }
    if (std::holds_alternative<PairingStep::Finished>(step.outcome)) {
      if (offer.last == LastFrame::CloseWithZero) (void)connection->close(kClosedNormally.code, kClosedNormally.reason);
      if (offer.last == LastFrame::CloseWithFailed) (void)connection->close(kCloseFailed.code, kCloseFailed.reason);
    } else {
      (void)connection->close(kCloseFailed.code, kCloseFailed.reason);
    }
    break;
  }
  *offer.ended = co_await connection->closed();
}

class PairingJoin : public testing::NodeFixture {
 public:
  void SetUp() override {
    NodeFixture::SetUp();
    other = make_node("other-id", kOtherIp, 3, 0x43, testing::kRelay);
  }

  JoinTarget target_of(const testing::TestNode& node) const {
    return {node_endpoint_id(*node.node), node.node->endpoint->sockets(), std::nullopt};
  }
  JoinTarget target_of(const testing::Peer& peer) const {
    return {peer.endpoint->id().to_text(), peer.endpoint->sockets(), std::nullopt};
  }
  std::expected<PairedDevice, JoinFailure> join(JoinTarget target, std::string typed) {
    auto joined = finish(join_pairing(desk.node, std::move(target), code(std::move(typed))));
    rt.advance(100ms);
    return joined;
  }
  // A scripted offer on a host of its own, answering one join.
  ScriptedOffer scripted(std::function<void(ScriptedOffer&)> adjust = {}) {
    ScriptedOffer offer;
    offer.peer = bind("192.168.1.40", 9);
    if (adjust) adjust(offer);
    runtime::spawn(rt, run_offer(offer));
    return offer;
  }

  static constexpr const char* kOtherIp = "192.168.1.11";
};

TEST_F(PairingJoin, TheRightCodePairsBothComputersEachWithTheOthersDevice) {
  const testing::CodeOffer offer = testing::open_code_offer(*other.node, "123456");
  auto joined = join(target_of(other), "123456");
  ASSERT_TRUE(joined) << joined.error().error.text();
  EXPECT_EQ(joined->info.id, "other-id");
  EXPECT_EQ(joined->info.endpoint_id, node_endpoint_id(*other.node));
  EXPECT_EQ(joined->public_key, other.node->public_key);
  auto offered = finish(offer.outcome->receive());
  ASSERT_TRUE(offered && *offered) << "the offering side kept the desk";
  EXPECT_EQ((*offered)->info.id, "desk-id");
  EXPECT_EQ((*offered)->public_key, desk.node->public_key);
}

TEST_F(PairingJoin, ExchangesThatEndBadlyAreAnsweredAfterTheConnectionWasMade) {
  struct Case {
    const char* name;
    std::function<void(ScriptedOffer&)> adjust;
    Kind kind;
    std::optional<CloseReason> offer_saw;  // how the offering side's connection closed
  };
  const Case cases[] = {
      {"the other side never answers", [](ScriptedOffer& o) { o.silent = true; }, Kind::TimedOut,
       app_close(5, "failed")},
      {"it refuses after the last message", [](ScriptedOffer& o) { o.last = LastFrame::CloseWithFailed; },
       Kind::ConnectionClosed, std::nullopt},
      {"it never closes after the last message", [](ScriptedOffer& o) { o.last = LastFrame::StaySilent; },
       Kind::TimedOut, app_close(5, "failed")},
      {"it names another endpoint", [](ScriptedOffer& o) { o.claimed = std::string(64, 'f'); },
       Kind::EndpointMismatch, app_close(4, "endpoint")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedOffer offer = scripted(c.adjust);
    auto joined = join(target_of(offer.peer), "123456");
    ASSERT_FALSE(joined);
    EXPECT_TRUE(joined.error().connected);
    EXPECT_EQ(joined.error().error.kind, c.kind) << joined.error().error.text();
    for (int i = 0; i < 10 && !*offer.ended; ++i) rt.advance(1s);
    if (c.offer_saw) {
      ASSERT_TRUE(*offer.ended);
      EXPECT_EQ(**offer.ended, *c.offer_saw);
    }
  }
}

TEST_F(PairingJoin, AWrongCodeIsRefusedByTheOfferingSideAndItsOfferGoesOn) {
  const testing::CodeOffer offer = testing::open_code_offer(*other.node, "123456");
  auto joined = join(target_of(other), "654321");
  ASSERT_FALSE(joined);
  EXPECT_TRUE(joined.error().connected);
  EXPECT_NE(joined.error().error.kind, Kind::Busy);
  std::lock_guard lock(other.node->pairing_lock);
  ASSERT_TRUE(other.node->pairing_slot.open) << "a wrong code replaces the code; the offer stays";
  EXPECT_EQ(other.node->pairing_slot.open->failed_code_attempts, 1);
}

TEST_F(PairingJoin, ADeviceNotReachedInTheLocalNetworkIsNeverConnected) {
  struct Case {
    const char* name;
    std::vector<SocketAddress> direct;
    bool refuse;
    Kind kind;
  };
  const Case cases[] = {
      {"no address at all", {}, false, Kind::LanOnly},
      {"only an address outside the network", {{"203.0.113.9", 4000}}, false, Kind::LanOnly},
      {"the other computer refuses the connection", {}, true, Kind::Busy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::CodeOffer offer = testing::open_code_offer(*other.node, "123456");
    JoinTarget target = target_of(other);
    if (!c.refuse) target.direct_addresses = c.direct;
    net.refuse_connections(kOtherIp, c.refuse);
    auto joined = join(std::move(target), "123456");
    net.refuse_connections(kOtherIp, false);
    ASSERT_FALSE(joined);
    EXPECT_FALSE(joined.error().connected);
    EXPECT_EQ(joined.error().error.kind, c.kind) << joined.error().error.text();
  }
}

}  // namespace
}  // namespace qm::sync_lan

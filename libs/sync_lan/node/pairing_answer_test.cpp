#include "sync_lan/node/pairing_answer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/oneshot_channel.h"
#include "runtime/task.h"
#include "runtime/timeout.h"
#include "runtime/watch_channel.h"
#include "sync_lan/stream_frame.h"
#include "sync_lan/node/testing/pairing_joiner.h"
#include "sync_lan/testing/network_fixture.h"
#include "sync_protocol/pairing/pairing_handshake.h"

namespace qm::sync_lan {
namespace {

using Kind = NodeError::Kind;
using runtime::Task;
using sync_protocol::DeviceInfo;
using sync_protocol::DeviceKind;
using sync_protocol::PairingCode;
using sync_protocol::PairingSecret;
using sync_protocol::PairingStep;
using namespace std::chrono_literals;

using testing::Joined;
using testing::JoinerScript;
using testing::key_of;

const PairingCode kLink = sync_protocol::pairing_code_from_raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
const PairingCode kOtherLink = sync_protocol::pairing_code_from_raw({9});

// The offer this computer shows, as the offer's tasks would follow it.
struct Offer {
  runtime::WatchReceiver<std::optional<std::string>> shown;
  runtime::WatchReceiver<std::optional<PairingCode>> link;
  runtime::OneshotReceiver<PairingOutcome> outcome;
};

class PairingAnswer : public testing::NetworkFixture {
 public:
  void SetUp() override {
    desk = bind("192.168.1.10", 1, testing::kRelay);
    phone = bind("192.168.1.20", 2, testing::kRelay);
    node = std::make_shared<SyncNode>();
    node->device_id = "desk-id";
    node->name = "Desk";
    node->os = "Linux";
    node->private_key = key_of(0x41);
    node->public_key = *noise::x25519_public(node->private_key);
    node->default_relay_url = testing::kRelay;
    node->relay = testing::kRelay;
    node->endpoint = desk.endpoint;
  }

  Offer open_offer(std::optional<std::string> code, std::optional<PairingCode> link) {
    auto shown = runtime::make_watch_channel<std::optional<std::string>>(code);
    auto links = runtime::make_watch_channel<std::optional<PairingCode>>(link);
    auto outcome = runtime::make_oneshot_channel<PairingOutcome>();
    PairingSlot::Open open;
    open.shown_code = std::move(code);
    open.link_code = std::move(link);
    open.shown_code_channel = std::make_unique<decltype(shown.sender)>(std::move(shown.sender));
    open.link_code_channel = std::make_unique<decltype(links.sender)>(std::move(links.sender));
    open.outcome_sender = std::make_unique<decltype(outcome.sender)>(std::move(outcome.sender));
    open.generation = node->offer_counter++;
    std::lock_guard lock(node->pairing_lock);
    node->pairing_slot.open = std::move(open);
    return {std::move(shown.receiver), std::move(links.receiver), std::move(outcome.receiver)};
  }

  // A copy of what the slot holds now.
  struct SlotView {
    bool open = false;
    std::optional<std::string> shown_code;
    std::optional<PairingCode> link_code;
    bool withdrawn = false;
    int failed_code = 0;
    int failed_link = 0;
  };
  SlotView slot() {
    std::lock_guard lock(node->pairing_lock);
    const auto& open = node->pairing_slot.open;
    if (!open) return {};
    return {true, open->shown_code, open->link_code, open->shown_code_withdrawn, open->failed_code_attempts,
            open->failed_link_attempts};
  }

  // The joining device's side of the exchange.
  Task<Joined> join(testing::ConnectedPair& pair, JoinerScript script) {
    return testing::run_joiner(*pair.dialer, *pair.dialer_stream.send, *pair.dialer_stream.recv,
                               phone.endpoint->id().to_text(), std::move(script));
  }

  // What the node's accept loop does with a connection whose first frame asks for a pairing.
  Task<std::expected<void, NodeError>> answer(testing::ConnectedPair& pair) {
    auto first = co_await read_stream_frame(*pair.acceptor, *pair.acceptor_stream.recv);
    std::expected<void, NodeError> out = std::unexpected(NodeError::of(Kind::ConnectionClosed));
    if (first && *first)
      out = co_await answer_pairing(node, pair.acceptor, *pair.acceptor_stream.send, *pair.acceptor_stream.recv,
                                    std::move(**first));
    if (!out) (void)pair.acceptor->close(close_code_of(out.error()).code, close_code_of(out.error()).reason);
    co_return out;
  }

  struct Run {
    std::expected<void, NodeError> answered;
    Joined joined;
    std::optional<CloseReason> joiner_close;  // how the joiner's side of the connection closed
  };
  Run pair_once(JoinerScript script) {
    pairs.push_back(std::make_unique<testing::ConnectedPair>(connect(phone, desk)));
    auto& pair = *pairs.back();
    auto joined = start(join(pair, std::move(script)));
    auto answered = finish(answer(pair));
    for (int i = 0; i < 20 && !*joined; ++i) rt.advance(1s);
    EXPECT_TRUE(*joined) << "the joiner did not end";
    return {answered, **joined, pair.dialer->close_reason()};
  }

  testing::Peer desk;
  testing::Peer phone;
  std::shared_ptr<SyncNode> node;
  std::vector<std::unique_ptr<testing::ConnectedPair>> pairs;
};

JoinerScript with_code(std::string code) {
  JoinerScript script;
  script.secret = {PairingSecret::Code{std::move(code)}};
  return script;
}
JoinerScript with_link(PairingCode link) {
  JoinerScript script;
  script.first_byte = kFirstBytePairingLink;
  script.secret = {PairingSecret::Link{std::move(link)}};
  return script;
}

TEST_F(PairingAnswer, TheRightCodeOrLinkPairsBothDevicesAndClosesTheOfferWithTheJoiner) {
  for (auto script : {with_code("123456"), with_link(kLink)}) {
    SCOPED_TRACE(script.first_byte);
    auto offer = open_offer("123456", kLink);
    script.relay_url = "HTTPS://Relay.Example.NET";
    auto run = pair_once(script);
    ASSERT_TRUE(run.answered) << run.answered.error().text();
    ASSERT_TRUE(run.joined.offerer) << run.joined.error->text();
    EXPECT_EQ(run.joined.offerer->id, "desk-id");
    EXPECT_EQ(run.joined.offerer->endpoint_id, desk.endpoint->id().to_text());
    EXPECT_EQ(run.joiner_close, (CloseReason{CloseReason::Kind::Application, 0, ""}));
    EXPECT_FALSE(slot().open);
    auto outcome = finish(offer.outcome.receive());
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((*outcome)->info.id, "phone-id");
    EXPECT_EQ((*outcome)->info.relay_url, "https://relay.example.net/");
    EXPECT_EQ((*outcome)->public_key, *noise::x25519_public(key_of(0x52)));
  }
}

TEST_F(PairingAnswer, APairingRequestWithNothingOfItsKindOfferedIsClosedAsNotPairedWithNothingWritten) {
  struct Case {
    const char* name;
    bool offer;
    std::optional<std::string> code;
    std::optional<PairingCode> link;
    JoinerScript script;
  };
  const Case cases[] = {
      {"code, no offer", false, {}, {}, with_code("123456")},
      {"link, no offer", false, {}, {}, with_link(kLink)},
      {"code, only a link offered", true, {}, kLink, with_code("123456")},
      {"link, only a code offered", true, "123456", {}, with_link(kLink)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Offer> offer;
    if (c.offer) offer = open_offer(c.code, c.link);
    auto run = pair_once(c.script);
    EXPECT_EQ(run.answered, std::unexpected(NodeError::of(Kind::NotPaired)));
    // The joiner's first read meets the close, not a frame.
    EXPECT_EQ(run.joined.error, NodeError::of(Kind::NotPaired));
    EXPECT_EQ(run.joiner_close, (CloseReason{CloseReason::Kind::Application, 1, "not paired"}));
    const auto after = slot();
    EXPECT_EQ(after.open, c.offer);
    EXPECT_EQ(after.shown_code, c.code);
    EXPECT_EQ(after.link_code, c.link);
    EXPECT_EQ(after.failed_code + after.failed_link, 0);
  }
}

TEST_F(PairingAnswer, TwoJoinersWithOneCodeAtOnceTheSecondFindsNone) {
  auto offer = open_offer("123456", kLink);
  auto first = std::make_unique<testing::ConnectedPair>(connect(phone, desk));
  auto second = std::make_unique<testing::ConnectedPair>(connect(phone, desk));
  auto first_joined = start(join(*first, with_code("123456")));
  auto second_joined = start(join(*second, with_code("123456")));
  rt.advance(100ms);  // both first frames have arrived
  auto first_answer = start(answer(*first));
  auto second_answer = start(answer(*second));
  for (int i = 0; i < 20 && !(*first_answer && *second_answer && *first_joined && *second_joined); ++i)
    rt.advance(1s);
  ASSERT_TRUE(*first_answer && *second_answer && *first_joined && *second_joined);
  EXPECT_TRUE(**first_answer);
  EXPECT_TRUE((*first_joined)->offerer);
  EXPECT_EQ(**second_answer, std::unexpected(NodeError::of(Kind::NotPaired)));
  EXPECT_EQ((*second_joined)->error, NodeError::of(Kind::NotPaired));
  EXPECT_FALSE(slot().open);
}

TEST_F(PairingAnswer, EachOfFourFailuresMakesANewSecretAndTheFifthWithdrawsIt) {
  struct Case {
    const char* name;
    bool code_kind;
    bool other_secret_left;  // the offer's other secret is still there at the fifth failure
  };
  const Case cases[] = {
      {"code, link left", true, true},
      {"code, no link", true, false},
      {"link, code left", false, true},
      {"link, no code", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto offer = c.code_kind ? open_offer("123456", c.other_secret_left ? std::optional(kLink) : std::nullopt)
                             : open_offer(c.other_secret_left ? std::optional<std::string>("123456") : std::nullopt, kLink);
    if (!c.code_kind && !c.other_secret_left) {
      std::lock_guard lock(node->pairing_lock);
      node->pairing_slot.open->shown_code_withdrawn = true;
    }
    std::vector<std::string> secrets;
    for (int attempt = 1; attempt <= 5; ++attempt) {
      auto run = pair_once(c.code_kind ? with_code("999999") : with_link(kOtherLink));
      EXPECT_EQ(run.answered, std::unexpected(NodeError::of(Kind::ConnectionClosed)));
      EXPECT_EQ(run.joiner_close, (CloseReason{CloseReason::Kind::Application, 5, "failed"}));
      const auto after = slot();
      if (attempt == 5 && !c.other_secret_left) {
        EXPECT_FALSE(after.open);
        break;
      }
      ASSERT_TRUE(after.open);
      EXPECT_EQ(c.code_kind ? after.failed_code : after.failed_link, attempt);
      std::optional<std::string> now;
      std::optional<std::string> published;
      if (c.code_kind) {
        now = after.shown_code;
        EXPECT_TRUE(finish(offer.shown.changed()));
        published = offer.shown.borrow_and_update();
        EXPECT_EQ(after.withdrawn, attempt == 5);
      } else {
        if (after.link_code) now = after.link_code->text;
        EXPECT_TRUE(finish(offer.link.changed()));
        auto link = offer.link.borrow_and_update();
        if (link) published = link->text;
      }
      EXPECT_EQ(published, now);
      if (attempt == 5) {
        EXPECT_EQ(now, std::nullopt);
      } else {
        ASSERT_TRUE(now);
        if (c.code_kind) {
          EXPECT_EQ(now->size(), 6u);
        }
        EXPECT_EQ(std::ranges::count(secrets, *now), 0) << "a secret came twice";
        secrets.push_back(*now);
      }
    }
    auto outcome = start(offer.outcome.receive());
    if (c.other_secret_left) {
      EXPECT_FALSE(*outcome) << "the offer ended while a secret was left";
    } else {
      ASSERT_TRUE(*outcome);
      ASSERT_TRUE(**outcome) << "the offer ended without an outcome";
      ASSERT_FALSE(***outcome);
      // The end carries the failure that caused it, not only that the connection closed.
      EXPECT_EQ((***outcome).error().kind, Kind::Pairing);
    }
    {
      std::lock_guard lock(node->pairing_lock);
      node->pairing_slot.open.reset();
    }
    rt.run_until_idle();  // the pending receive learns the offer went, before its receiver does
    EXPECT_TRUE(*outcome);
  }
}

TEST_F(PairingAnswer, AJoinerNamingAnotherEndpointThanItsConnectionsIsAFailedAttemptClosedWithEndpoint) {
  for (std::string named : {std::string(64, 'a'), std::string()}) {
    auto offer = open_offer("123456", kLink);
    auto script = with_code("123456");
    script.endpoint_id = named;
    auto run = pair_once(script);
    EXPECT_EQ(run.answered, std::unexpected(NodeError::of(Kind::EndpointMismatch)));
    EXPECT_EQ(run.joiner_close, (CloseReason{CloseReason::Kind::Application, 4, "endpoint"}));
    const auto after = slot();
    EXPECT_TRUE(after.open);
    EXPECT_EQ(after.failed_code, 1);
    EXPECT_TRUE(after.shown_code);
    EXPECT_NE(after.shown_code, "123456");
  }
}

TEST_F(PairingAnswer, AnAttemptEndingAfterItsOfferWasCancelledOrReplacedChangesNothing) {
  for (bool replaced : {false, true}) {
    for (bool succeeds : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "replaced " << replaced << ", succeeds " << succeeds);
      auto offer = open_offer("123456", kLink);
      pairs.push_back(std::make_unique<testing::ConnectedPair>(connect(phone, desk)));
      auto& pair = *pairs.back();
      auto script = with_code(succeeds ? "123456" : "999999");
      auto hold = runtime::make_oneshot_channel<bool>();
      script.hold = std::make_shared<runtime::OneshotReceiver<bool>>(std::move(hold.receiver));
      auto joined = start(join(pair, script));
      auto answered = start(answer(pair));
      rt.advance(1s);
      // The attempt has taken the code out of the offer and waits for the joiner.
      ASSERT_FALSE(slot().shown_code);
      ASSERT_FALSE(*answered);
      std::optional<Offer> next;
      if (replaced) {
        next = open_offer("654321", kOtherLink);
      } else {
        std::lock_guard lock(node->pairing_lock);
        node->pairing_slot.open.reset();
      }
      (void)std::move(hold.sender).send(true);
      for (int i = 0; i < 20 && !(*answered && *joined); ++i) rt.advance(1s);
      ASSERT_TRUE(*answered && *joined);
      // A device whose offer went meanwhile is kept by nobody: the joiner is told "failed".
      EXPECT_EQ(**answered, std::unexpected(NodeError::of(Kind::ConnectionClosed)));
      EXPECT_EQ(pair.dialer->close_reason(), (CloseReason{CloseReason::Kind::Application, 5, "failed"}));
      const auto after = slot();
      EXPECT_EQ(after.open, replaced);
      if (replaced) {
        EXPECT_EQ(after.shown_code, "654321");
        EXPECT_EQ(after.link_code, kOtherLink);
        EXPECT_EQ(after.failed_code, 0);
        auto outcome = start(next->outcome.receive());
        EXPECT_FALSE(*outcome);
        std::lock_guard lock(node->pairing_lock);
        node->pairing_slot.open.reset();
      }
      // The old offer's end went nowhere: its sender went with the offer.
      EXPECT_FALSE(finish(offer.outcome.receive()));
    }
  }
}

// The joiner learns the pairing stands only after this side kept the device: close 0 when it was
// stored, 5 "failed" when storing failed or nobody answered.
TEST_F(PairingAnswer, ThePairingClosesOnlyAfterTheOfferKeptTheDevice) {
  enum class Answer { Kept, NotKept, Dropped };
  for (Answer answer_with : {Answer::Kept, Answer::NotKept, Answer::Dropped}) {
    SCOPED_TRACE(static_cast<int>(answer_with));
    auto offer = open_offer("123456", kLink);
    auto kept = runtime::make_oneshot_channel<bool>();
    {
      std::lock_guard lock(node->pairing_lock);
      node->pairing_slot.open->kept_receiver = std::make_unique<decltype(kept.receiver)>(std::move(kept.receiver));
    }
    pairs.push_back(std::make_unique<testing::ConnectedPair>(connect(phone, desk)));
    auto& pair = *pairs.back();
    auto joined = start(join(pair, with_code("123456")));
    auto answered = start(answer(pair));
    auto outcome = start(offer.outcome.receive());
    for (int i = 0; i < 5 && !*outcome; ++i) rt.advance(100ms);
    ASSERT_TRUE(*outcome && **outcome && ***outcome) << "the device reached the offer";
    rt.advance(1s);
    EXPECT_FALSE(*answered) << "the responder waits for the keep";
    EXPECT_FALSE(pair.dialer->close_reason()) << "nothing told to the joiner before the keep";
    if (answer_with == Answer::Kept) (void)std::move(kept.sender).send(true);
    if (answer_with == Answer::NotKept) (void)std::move(kept.sender).send(false);
    if (answer_with == Answer::Dropped) { auto gone = std::move(kept.sender); }
    for (int i = 0; i < 20 && !(*answered && *joined); ++i) rt.advance(1s);
    ASSERT_TRUE(*answered && *joined);
    if (answer_with == Answer::Kept) {
      EXPECT_TRUE(**answered);
      EXPECT_EQ(pair.dialer->close_reason(), (CloseReason{CloseReason::Kind::Application, 0, ""}));
    } else {
      EXPECT_EQ(**answered, std::unexpected(NodeError::of(Kind::ConnectionClosed)));
      EXPECT_EQ(pair.dialer->close_reason(), (CloseReason{CloseReason::Kind::Application, 5, "failed"}));
    }
    EXPECT_FALSE(slot().open);
  }
}

TEST_F(PairingAnswer, AJoinerThatFallsSilentOrEndsItsStreamFailsTheAttempt) {
  {
    auto offer = open_offer("123456", kLink);
    auto script = with_code("123456");
    script.silent_after_first = true;
    const auto begun = rt.now();
    auto run = pair_once(script);
    EXPECT_EQ(run.answered, std::unexpected(NodeError::of(Kind::TimedOut)));
    EXPECT_GE(rt.now() - begun, 5s);
    EXPECT_EQ(run.joiner_close, (CloseReason{CloseReason::Kind::Application, 5, "failed"}));
    EXPECT_EQ(slot().failed_code, 1);
  }
  {
    auto offer = open_offer("123456", kLink);
    pairs.push_back(std::make_unique<testing::ConnectedPair>(connect(phone, desk)));
    auto& pair = *pairs.back();
    auto joining = sync_protocol::start_joining(with_code("123456").secret, key_of(0x52), DeviceInfo{});
    Bytes first{kFirstBytePairingCode};
    first.insert(first.end(), joining->message.begin(), joining->message.end());
    ASSERT_TRUE(finish(write_stream_frame(*pair.dialer, *pair.dialer_stream.send, first)));
    ASSERT_TRUE(pair.dialer_stream.send->finish());
    EXPECT_EQ(finish(answer(pair)), std::unexpected(NodeError::of(Kind::ConnectionClosed)));
    EXPECT_EQ(slot().failed_code, 1);
  }
}

TEST_F(PairingAnswer, AFirstFrameTheSpake2StageRefusesIsAFailedAttempt) {
  auto offer = open_offer("123456", kLink);
  auto script = with_code("123456");
  script.first_message = Bytes(kMaxFramePayload - 1, 'S');  // with the kind byte, 65535 bytes
  auto run = pair_once(script);
  EXPECT_EQ(run.answered, std::unexpected(NodeError::of(Kind::ConnectionClosed)));
  EXPECT_EQ(run.joined.error, NodeError::of(Kind::ConnectionClosed));
  EXPECT_EQ(run.joiner_close, (CloseReason{CloseReason::Kind::Application, 5, "failed"}));
  EXPECT_EQ(slot().failed_code, 1);
}

TEST_F(PairingAnswer, FramesAJoinerSendsAfterTheEndChangeNothing) {
  auto offer = open_offer("123456", kLink);
  auto script = with_code("123456");
  script.frames_after_end = 1000;
  auto run = pair_once(script);
  ASSERT_TRUE(run.answered) << run.answered.error().text();
  EXPECT_EQ(run.joiner_close, (CloseReason{CloseReason::Kind::Application, 0, ""}));
  auto outcome = finish(offer.outcome.receive());
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ((*outcome)->info.id, "phone-id");
}

TEST_F(PairingAnswer, WhatTheOtherDeviceSaysOfItselfIsCheckedAndOnlyAnAcceptedRelayKept) {
  const std::string endpoint = phone.endpoint->id().to_text();
  node->relay_urls = {"https://relay2.example.org:8443"};
  struct Case {
    const char* name;
    std::string endpoint_id;
    std::optional<std::string> relay;
    bool lan_only;
    std::expected<std::optional<std::string>, NodeError> expected;
  };
  const Case cases[] = {
      {"the default relay, spelt otherwise", endpoint, "HTTPS://RELAY.example.net:443", false,
       "https://relay.example.net/"},
      {"a configured relay", endpoint, "https://relay2.example.org:8443/", false, "https://relay2.example.org:8443/"},
      {"plain http", endpoint, "http://relay.example.net/", false, std::nullopt},
      {"a relay the node does not know", endpoint, "https://evil.example/", false, std::nullopt},
      {"not a URL", endpoint, "https://", false, std::nullopt},
      {"no relay", endpoint, std::nullopt, false, std::nullopt},
      {"LAN only", endpoint, "https://relay.example.net/", true, std::nullopt},
      {"another endpoint", std::string(64, '0'), std::nullopt, false,
       std::unexpected(NodeError::of(Kind::EndpointMismatch))},
      {"the endpoint in capitals", [&] {
         std::string upper = endpoint;
         for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         return upper;
       }(), std::nullopt, false, std::unexpected(NodeError::of(Kind::EndpointMismatch))},
      {"no endpoint", "", std::nullopt, false, std::unexpected(NodeError::of(Kind::EndpointMismatch))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(node->relay_lock);
      node->relay = c.lan_only ? std::nullopt : std::optional<std::string>(testing::kRelay);
    }
    DeviceInfo info{"phone-id", "Phone", DeviceKind::Mobile, "Android", c.endpoint_id, c.relay, {}};
    auto device = accept_paired_device_info(*node, info, key_of(7), endpoint);
    ASSERT_EQ(device.has_value(), c.expected.has_value());
    if (!device) {
      EXPECT_EQ(device.error(), c.expected.error());
      continue;
    }
    EXPECT_EQ(device->info.relay_url, *c.expected);
    EXPECT_EQ(device->public_key, key_of(7));
    EXPECT_EQ(device->info.name, "Phone");
  }
}

}  // namespace
}  // namespace qm::sync_lan

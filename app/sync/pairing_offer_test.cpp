#include "app/sync/pairing_offer.h"

#include <gtest/gtest.h>

#include "app/shell/headless_shell.h"
#include "app/sync/testing/set_policy.h"
#include "base/base64.h"
#include "base/json/write.h"
#include "core/settings/app_settings.h"
#include "core/store/testing/open_store.h"
#include "runtime/oneshot_channel.h"
#include "runtime/task.h"
#include "runtime/watch_channel.h"
#include "sync_lan/node/testing/node_fixture.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using sync_lan::CloseReason;
using sync_lan::testing::JoinerScript;
using sync_protocol::PairingSecret;

// The fixture clock's start as the page shows it.
constexpr const char* kStartText = "2023-11-14T22:13:20.000Z";

// What the joining device saw, and how its connection closed.
struct Attempt {
  sync_lan::testing::Joined joined;
  std::optional<CloseReason> close;
};

JoinerScript by_code(std::string code) {
  JoinerScript script;
  script.secret = {PairingSecret::Code{std::move(code)}};
  return script;
}
JoinerScript by_link(const sync_protocol::PairingCode& link) {
  JoinerScript script;
  script.first_byte = sync_lan::kFirstBytePairingLink;
  script.secret = {PairingSecret::Link{link}};
  return script;
}
// A six-digit code that is not `code`.
std::string other_than(const std::string& code) {
  std::string other = code;
  other[0] = other[0] == '9' ? '0' : static_cast<char>(other[0] + 1);
  return other;
}

class PairingOfferTest : public sync_lan::testing::NodeFixture {
 protected:
  void SetUp() override {
    NodeFixture::SetUp();
    parts_->runtime = &rt;
    parts_->store = store_.shared_store();
    parts_->settings = [] { return AppSettings{}; };
    parts_->policy = std::make_shared<testing::SetPolicy>();
    parts_->shell = &shell_;
    parts_->clock = store_.shared_clock();
    parts_->route_address = [this] { return route_; };
    parts_->show_toast = [this](std::string key, std::vector<std::pair<std::string, std::string>> args) {
      toasts_.push_back(key + (args.empty() ? "" : " " + args[0].first + "=" + args[0].second));
    };
    shell_.open_window("main");
    lan_->running.emplace(desk.node->device_id, nullptr, desk.owner);
    lan_->running->announce_pairing = [this](bool on) -> std::expected<void, std::string> {
      if (announce_fails_) return std::unexpected(std::string("the responder is gone"));
      flags_.push_back(on);
      return {};
    };
    phone_ = phone();
  }
  void TearDown() override {
    stop_sync(*lan_);
    NodeFixture::TearDown();
  }

  SyncView begin() {
    auto view = begin_pairing_offer(parts_, lan_);
    EXPECT_TRUE(view) << view.error();
    rt.run_until_idle();
    return view.value_or(SyncView{});
  }
  std::optional<PairingOffer> offer() {
    std::lock_guard lock(lan_->pairing_offer_lock);
    return lan_->pairing_offer;
  }
  std::optional<sync_lan::PairingSlot::Open> slot_copy_of_secrets() {
    std::lock_guard lock(desk.node->pairing_lock);
    if (!desk.node->pairing_slot.open) return std::nullopt;
    sync_lan::PairingSlot::Open copy;
    copy.shown_code = desk.node->pairing_slot.open->shown_code;
    copy.link_code = desk.node->pairing_slot.open->link_code;
    return copy;
  }
  int changed() const {
    int count = 0;
    for (const auto& d : shell_.delivered()) count += d.event == "sync:changed";
    return count;
  }
  // The phone dials the computer directly and runs the joining side with `script`.
  Attempt attempt(JoinerScript script) {
    sync_lan::DialAddress address{desk.node->endpoint->id(), {}, desk.node->endpoint->sockets()};
    auto dialed = start(phone_.peer.endpoint->connect(address, sync_lan::kSyncAlpn));
    for (int i = 0; i < 300 && !*dialed; ++i) rt.advance(10ms);
    if (!*dialed) {
      ADD_FAILURE() << "the phone's dial did not end";
      return {};
    }
    // Without an offer the node's gate refuses a device it is not paired with in the handshake.
    if (!**dialed) return {{}, (**dialed).error().chain.back().connection};
    std::shared_ptr<sync_lan::Connection> connection = ***dialed;
    auto stream = finish(connection->open_bi());
    auto joined = start(sync_lan::testing::run_joiner(*connection, *stream->send, *stream->recv,
                                                      phone_.peer.endpoint->id().to_text(), std::move(script)));
    for (int i = 0; i < 200 && !*joined; ++i) rt.advance(50ms);
    if (!*joined) {
      ADD_FAILURE() << "the joiner did not end";
      return {};
    }
    rt.advance(100ms);
    return {**joined, connection->close_reason()};
  }

  qm::testing::OpenStore store_;
  qm::testing::LogCapture logs_;
  HeadlessShell shell_;
  std::shared_ptr<SyncLan> lan_ = std::make_shared<SyncLan>();
  std::shared_ptr<SyncServiceParts> parts_ = std::make_shared<SyncServiceParts>();
  std::optional<std::string> route_ = std::string("192.168.1.10");
  std::vector<bool> flags_;
  bool announce_fails_ = false;
  std::vector<std::string> toasts_;
  sync_lan::testing::Device phone_;
};

TEST_F(PairingOfferTest, AnOfferShowsItsCodeLinkAndQrAndOpensTheSlotWithThem) {
  struct Case {
    const char* name;
    std::optional<std::string> route;
    std::string address_part;
  };
  const std::string port = std::to_string(sync_lan::node_local_port(*desk.node));
  const Case cases[] = {{"a local route", "192.168.1.10", "&h=192.168.1.10&p=" + port},
                        {"no usable route", std::nullopt, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    route_ = c.route;
    const int before = changed();
    const SyncView view = begin();
    ASSERT_TRUE(view.pairing);
    const SyncViewPairing& shown = *view.pairing;
    const auto secrets = slot_copy_of_secrets();
    ASSERT_TRUE(secrets && secrets->shown_code && secrets->link_code);
    EXPECT_EQ(shown.code, *secrets->shown_code);
    EXPECT_EQ(shown.code.size(), 6u);
    EXPECT_EQ(shown.url, "quillmere://pair?d=desk-id&i=" + sync_lan::node_endpoint_id(*desk.node) +
                             "&r=https%3A%2F%2Frelay.example.net%2F&s=" + secrets->link_code->text + c.address_part);
    ASSERT_EQ(shown.qr.rfind("data:image/png;base64,", 0), 0u);
    auto png = base64_decode(std::string_view(shown.qr).substr(22));
    ASSERT_TRUE(png && png->size() > 8);
    EXPECT_EQ(Bytes(png->begin(), png->begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(shown.code_state, "fresh");
    EXPECT_EQ(changed(), before + 1);
    store_.clock().advance(1000);
  }
  EXPECT_EQ(flags_, std::vector<bool>{true}) << "announced once while it stands";
  const std::string text = json::write_compact(sync_view_json(build_sync_view(*lan_, {}, testing::SetPolicy())));
  const auto at = text.find(R"("pairing":{"code":")");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find(R"(","startedAt":"2023-11-14T22:13:21.000Z","codeState":"fresh"})", at), std::string::npos)
      << "the keys in their order, the start in RFC 3339 UTC";
  EXPECT_NE(text.find(R"(","url":"quillmere://pair?)", at), std::string::npos);
  EXPECT_NE(text.find(R"(","qr":"data:image/png;base64,)", at), std::string::npos);
}

TEST_F(PairingOfferTest, WithoutARunningNodeNothingIsOfferedOrEmitted) {
  stop_sync(*lan_);
  auto view = begin_pairing_offer(parts_, lan_);
  ASSERT_FALSE(view);
  EXPECT_EQ(view.error(), "sync is not running");
  EXPECT_FALSE(offer());
  EXPECT_EQ(changed(), 0);
  cancel_pairing_offer(*parts_, *lan_);
  EXPECT_EQ(changed(), 1) << "cancelling without a node still answers and tells the page";
}

TEST_F(PairingOfferTest, BeginningAgainReplacesTheOfferAndTheFirstOffersTasksEndSilently) {
  const SyncView first = begin();
  const auto first_secrets = slot_copy_of_secrets();
  const SyncView second = begin();  // within the same millisecond
  ASSERT_TRUE(first.pairing && second.pairing);
  EXPECT_NE(second.pairing->url, first.pairing->url);
  EXPECT_NE(second.pairing->started_at, first.pairing->started_at);
  EXPECT_EQ(second.pairing->code, *slot_copy_of_secrets()->shown_code);
  EXPECT_NE(slot_copy_of_secrets()->link_code, first_secrets->link_code);
  EXPECT_EQ(changed(), 2);
  // The first link no longer pairs: its secret went with the first offer.
  EXPECT_FALSE(attempt(by_link(*first_secrets->link_code)).joined.offerer);
  // Only the second offer's deadline tells the page anything.
  const int before = changed();
  rt.advance(301s);
  EXPECT_EQ(changed(), before + 1);
  EXPECT_EQ(offer()->code_state, CodeState::Expired);
}

TEST_F(PairingOfferTest, FourWrongCodesReplaceTheCodeAndTheFifthWithdrawsIt) {
  begin();
  for (int wrong = 1; wrong <= 5; ++wrong) {
    SCOPED_TRACE(wrong);
    auto tried = attempt(by_code(other_than(offer()->code)));
    EXPECT_FALSE(tried.joined.offerer);
    const auto now = offer();
    ASSERT_TRUE(now);
    if (wrong < 5) {
      EXPECT_EQ(now->code_state, CodeState::Replaced);
      EXPECT_EQ(now->code, *slot_copy_of_secrets()->shown_code) << "the page shows the code that pairs";
      EXPECT_EQ(flags_.back(), true);
    } else {
      EXPECT_EQ(now->code_state, CodeState::Finished);
      EXPECT_EQ(now->code, "");
      EXPECT_EQ(flags_.back(), false) << "no code is offered any more";
      EXPECT_FALSE(now->url.empty()) << "the link still pairs";
    }
  }
}

TEST_F(PairingOfferTest, FiveFailedLinksEmptyTheLinkAndWithTheCodeGoneTheOfferEndsShowingFinished) {
  begin();
  const auto wrong_link = sync_protocol::pairing_code_from_raw({7, 7, 7});
  for (int i = 0; i < 5; ++i) attempt(by_link(wrong_link));
  auto now = offer();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->url, "");
  EXPECT_EQ(now->qr, "");
  EXPECT_EQ(now->code_state, CodeState::Fresh) << "the link's fate leaves the code as it was";
  for (int i = 0; i < 5; ++i) attempt(by_code(other_than(offer()->code)));
  EXPECT_TRUE(logs_.has(spdlog::level::info, "sync: pairing failed: the pairing code did not match"));
  now = offer();
  ASSERT_TRUE(now) << "the page keeps showing the finished offer";
  EXPECT_EQ(now->code_state, CodeState::Finished);
  EXPECT_FALSE(slot_copy_of_secrets()) << "the slot closed";
  rt.advance(301s);
  EXPECT_EQ(offer()->code_state, CodeState::Finished) << "the ended offer has no deadline left";
}

TEST_F(PairingOfferTest, AfterFiveMinutesTheOfferExpiresAndALateAttemptFindsTheSlotClosed) {
  begin();
  const std::string code = offer()->code;
  const std::string url = offer()->url;
  rt.advance(299s);
  EXPECT_EQ(offer()->code_state, CodeState::Fresh);
  rt.advance(2s);
  auto now = offer();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->code_state, CodeState::Expired);
  EXPECT_EQ(now->code, "");
  EXPECT_EQ(now->qr, "");
  EXPECT_EQ(now->url, url);
  EXPECT_EQ(flags_, (std::vector<bool>{true, false}));
  auto late = attempt(by_code(code));
  EXPECT_FALSE(late.joined.offerer);
  EXPECT_EQ(late.close, (CloseReason{CloseReason::Kind::Application, 1, "not paired"}));
}

TEST_F(PairingOfferTest, ACompletedPairingEndsTheOfferAndTellsTheJoinerWhetherItWasKept) {
  struct Case {
    const char* name;
    std::function<void()> before;
    bool kept;
    std::vector<std::string> toasts;
    std::string warning;
  };
  const Case cases[] = {
      {"kept", [] {}, true, {}, ""},
      {"already paired with another key",
       [&] {
         store_.exec("INSERT INTO sync_devices (id, public_key, shown, kind, paired_at) VALUES ('phone-id', "
                     "zeroblob(32), x'00', 1, 5)");
       },
       false, {"sync.alreadyPairedNamed name=Phone"}, "sync: a paired device could not be kept: sync.alreadyPaired"},
      {"the store failing", [&] { store_.exec("DROP TABLE sync_devices"); }, false, {},
       "sync: a paired device could not be kept: database: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    flags_.clear();
    toasts_.clear();
    begin();
    const std::string code = offer()->code;
    const std::string link_secret = slot_copy_of_secrets()->link_code->text;
    auto paired = attempt(by_code(code));
    EXPECT_FALSE(offer()) << "\"pairing\": null, kept or not";
    EXPECT_EQ(flags_, (std::vector<bool>{true, false}));
    EXPECT_EQ(toasts_, c.toasts);
    if (c.kept) {
      ASSERT_TRUE(paired.joined.offerer);
      EXPECT_EQ(paired.close, (CloseReason{CloseReason::Kind::Application, 0, ""}));
      EXPECT_EQ(store_.text("SELECT id FROM sync_devices"), "phone-id");
      ASSERT_EQ(lan_->paired_devices->devices.size(), 1u);
    } else {
      EXPECT_EQ(paired.close, (CloseReason{CloseReason::Kind::Application, 5, "failed"}))
          << "the joiner is not told the pairing stands";
      EXPECT_TRUE(logs_.contains(c.warning));
    }
    EXPECT_FALSE(logs_.contains(code)) << "the code reaches no log line";
    EXPECT_FALSE(logs_.contains(link_secret)) << "nor does the link secret";
    store_.exec("DROP TABLE IF EXISTS sync_devices");
    store_.exec("CREATE TABLE sync_devices (id TEXT PRIMARY KEY, public_key BLOB NOT NULL UNIQUE, shown BLOB NOT "
                "NULL, kind INTEGER NOT NULL, paired_at INTEGER NOT NULL, last_seen INTEGER, endpoint_id TEXT, "
                "relay_url TEXT, wake_id TEXT, wake_secret TEXT)");
    store_.exec("CREATE UNIQUE INDEX ux_sync_devices_endpoint ON sync_devices (endpoint_id)");
    lan_->paired_devices->devices.clear();
  }
}

TEST_F(PairingOfferTest, CancellingRightAfterBeginningEndsTheTasksWithNoLateExpiry) {
  begin();
  const std::string code = offer()->code;
  const SyncView view = cancel_pairing_offer(*parts_, *lan_);
  EXPECT_FALSE(view.pairing);
  EXPECT_FALSE(slot_copy_of_secrets());
  EXPECT_EQ(flags_, (std::vector<bool>{true, false}));
  const int after = changed();
  rt.advance(301s);
  EXPECT_EQ(changed(), after);
  EXPECT_FALSE(offer());
  auto late = attempt(by_code(code));
  EXPECT_EQ(late.close, (CloseReason{CloseReason::Kind::Application, 1, "not paired"}));
}

TEST_F(PairingOfferTest, StoppingSyncClosesTheSlotAndRemovesTheOffer) {
  begin();
  stop_sync(*lan_);
  EXPECT_FALSE(offer());
  EXPECT_FALSE(slot_copy_of_secrets()) << "a pairing arriving while sync stops finds the slot closed";
}

TEST_F(PairingOfferTest, AFlagTheAnnouncementRefusedIsTriedAgainAndTheOfferGoesOn) {
  announce_fails_ = true;
  begin();
  EXPECT_TRUE(offer());
  EXPECT_TRUE(logs_.has(spdlog::level::warn, "sync: the shown code could not be announced: the responder is gone"));
  announce_fails_ = false;
  set_pairing_announced(*lan_, true);
  EXPECT_EQ(flags_, std::vector<bool>{true});
}

TEST_F(PairingOfferTest, TheQrIsEmptyForALinkThatDoesNotFit) {
  EXPECT_EQ(pairing_qr(std::string(8000, 'x')), "");
  EXPECT_EQ(pairing_qr("quillmere://pair?d=a").rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
}

}  // namespace
}  // namespace qm::app

#include "app/sync/wake_ring.h"

#include <gtest/gtest.h>

#include <future>

#include "app/sync/testing/set_policy.h"
#include "core/settings/app_settings.h"
#include "core/store/testing/open_store.h"
#include "platform/https_client/testing/loopback_https_server.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using platform::testing::LoopbackHttpsServer;
using platform::testing::SeenRequest;
using platform::testing::ServedReply;
using namespace std::chrono_literals;

// A kept handle of the wake service's form.
std::string wake_id(char c) { return "wk_" + std::string(22, c); }
std::string ring_secret(char c) { return "rs_" + std::string(43, c); }

class WakeRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ring_->runtime = &rt_;
    ring_->store = store_.shared_store();
    ring_->settings = [this] { return settings_; };
    ring_->policy = policy_;
    ring_->origin = "https://wake.test";
    ring_->test_routes = server_.routes();
    server_.set_handler([this](const SeenRequest&) {
      std::lock_guard lock(replies_lock_);
      if (replies_.empty()) return reply_;
      ServedReply next = replies_.front();
      replies_.erase(replies_.begin());
      return next;
    });
  }
  void keep_handle(std::string id, char c) {
    store_.exec("INSERT INTO sync_devices (id, public_key, shown, kind, paired_at, wake_id, wake_secret) "
                "VALUES (?, randomblob(32), x'00', 1, 0, ?, ?)",
                {SqlValue::text(std::move(id)), SqlValue::text(wake_id(c)),
                 SqlValue::blob(store_.cipher().encrypt_text(ring_secret(c)).value())});
  }
  RingOutcome round() {
    std::promise<RingOutcome> done;
    auto task = [](std::shared_ptr<WakeRing> ring, std::promise<RingOutcome>& out) -> runtime::Task<void> {
      out.set_value(co_await ring_devices(std::move(ring)));
    };
    runtime::spawn(rt_, task(ring_, done));
    return done.get_future().get();
  }
  // Each round a minute after the last: the spacing is not what these cases look at.
  RingOutcome later_round() {
    {
      std::lock_guard lock(ring_->mark_lock);
      if (ring_->mark) ring_->mark = *ring_->mark - 61s;
    }
    return round();
  }

  qm::testing::OpenStore store_;
  AppSettings settings_;
  std::shared_ptr<testing::SetPolicy> policy_ = std::make_shared<testing::SetPolicy>();
  LoopbackHttpsServer server_{{"wake.test", "other.test"}};
  ServedReply reply_{200, {}, "", ServedReply::Body::kWhole};
  std::mutex replies_lock_;
  std::vector<ServedReply> replies_;  // served first, in turn
  runtime::Runtime rt_;
  std::shared_ptr<WakeRing> ring_ = std::make_shared<WakeRing>();
};

TEST_F(WakeRingTest, EveryKeptHandleIsPostedInTheStoresOrderEvenAfterOneFails) {
  keep_handle("phone-a", 'a');
  keep_handle("phone-b", 'b');
  // The first answer breaks off before its body ends: not delivered. Any status is an answer.
  replies_.push_back(ServedReply{200, {}, "cut", ServedReply::Body::kLyingLength});
  reply_.status = 500;
  qm::testing::LogCapture logs;
  EXPECT_EQ(round(), RingOutcome::Done);
  EXPECT_TRUE(logs.contains("sync: the wake relay could not be reached: "));
  const std::vector<SeenRequest> seen = server_.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const char c = i == 0 ? 'a' : 'b';
    EXPECT_EQ(seen[i].method, "POST");
    EXPECT_EQ(seen[i].host, "wake.test");
    EXPECT_EQ(seen[i].path, "/v1/wake/ring");
    EXPECT_EQ(seen[i].body, R"({"wakeId":")" + wake_id(c) + R"(","ringSecret":")" + ring_secret(c) + R"("})");
    bool json = false;
    for (const auto& [name, value] : seen[i].headers) json = json || (name == "content-type" && value == "application/json");
    EXPECT_TRUE(json);
  }
}

TEST_F(WakeRingTest, NothingIsSentWhileOutsideWifiIsOffOrTheRelayIsDisabled) {
  keep_handle("phone", 'p');
  settings_.sync_outside_wifi = false;
  EXPECT_EQ(round(), RingOutcome::Done);
  settings_.sync_outside_wifi = true;
  policy_->values[PolicyValueName::kDisableRelay] = PolicyValue{PolicyValue::Flag{true}};
  EXPECT_EQ(round(), RingOutcome::Done);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_FALSE(ring_->mark);
}

TEST_F(WakeRingTest, ASecondRoundWithinAMinuteSendsNothing) {
  keep_handle("phone", 'p');
  EXPECT_EQ(round(), RingOutcome::Done);
  EXPECT_EQ(round(), RingOutcome::TryAgain);
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(later_round(), RingOutcome::Done);
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(WakeRingTest, ARoundThatReachedNobodyLetsTheNextSendAtOnce) {
  keep_handle("phone", 'p');
  qm::testing::LogCapture logs;
  ring_->test_routes->connect_to = {"wake.test:443:127.0.0.1:1"};  // nothing listens there
  EXPECT_EQ(round(), RingOutcome::TryAgain);
  EXPECT_FALSE(ring_->mark);
  EXPECT_TRUE(logs.contains("sync: the wake relay could not be reached: "));
  EXPECT_FALSE(logs.contains(ring_secret('p')));
  ring_->test_routes = server_.routes();
  EXPECT_EQ(round(), RingOutcome::Done);
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(WakeRingTest, NoHandleKeptIsDoneAndKeepsTheMark) {
  EXPECT_EQ(round(), RingOutcome::Done);
  EXPECT_TRUE(ring_->mark);
  EXPECT_TRUE(server_.requests().empty());
}

// A redirect is an answer: delivered, and never followed to where it points; a huge answer is
// read no further than the cap.
TEST_F(WakeRingTest, ARedirectIsNotFollowedAndAnEndlessAnswerIsCut) {
  keep_handle("phone", 'p');
  for (const std::string target : {"http://wake.test/v1/wake/ring", "https://other.test/v1/wake/ring"}) {
    reply_ = ServedReply{307, {{"Location", target}}, "", ServedReply::Body::kWhole};
    EXPECT_EQ(later_round(), RingOutcome::Done);
  }
  reply_ = ServedReply{200, {}, std::string(64 * 1024, 'x'), ServedReply::Body::kEndless};
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(later_round(), RingOutcome::Done);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(server_.request_lines(),
            (std::vector<std::string>{"wake.test /v1/wake/ring", "wake.test /v1/wake/ring", "wake.test /v1/wake/ring"}));
}

TEST_F(WakeRingTest, AnOriginThatIsNotHttpsGetsNoSecret) {
  keep_handle("phone", 'p');
  for (const char* origin : {"http://wake.test", "https://wake.test:8443", "https://user@wake.test", "wake.test",
                             "https://wake.test/path"}) {
    ring_->origin = origin;
    EXPECT_EQ(round(), RingOutcome::TryAgain) << origin;
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(wake_origin_host("https://wake.test/"), "wake.test");
}

// The resume rounds over the runtime's own clock: 5, 20 and 50 s after the resume while no round
// is done, and none after the first that is.
TEST(RingAfterResume, RoundsAtFiveTwentyAndFiftySecondsUntilOneIsDone) {
  for (const int done_at : {0, 1, 2}) {
    runtime::Runtime rt{{.driven = true}};
    std::vector<std::chrono::milliseconds> rounds;
    auto round = [&]() -> runtime::Task<RingOutcome> {
      rounds.push_back(rt.now());
      co_return static_cast<int>(rounds.size()) == done_at ? RingOutcome::Done : RingOutcome::TryAgain;
    };
    runtime::spawn(rt, ring_after_resume(round));
    for (int s = 0; s < 120; ++s) rt.advance(1s);
    std::vector<std::chrono::milliseconds> want{5s, 20s, 50s};
    if (done_at > 0) want.resize(static_cast<std::size_t>(done_at));
    EXPECT_EQ(rounds, want) << done_at;
  }
}

}  // namespace
}  // namespace qm::app

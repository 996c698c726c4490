#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/async_mutex.h"
#include "runtime/bounded_channel.h"
#include "runtime/oneshot_channel.h"
#include "runtime/task.h"
#include "runtime/task_handle.h"
#include "runtime/timeout.h"
#include "runtime/watch_channel.h"

namespace qm::runtime {
namespace {

using namespace std::chrono_literals;

// A driven runtime and a log of what the tasks did, each line stamped with the clock.
class Driven : public ::testing::Test {
 public:
  void note(const std::string& what) { log.push_back(std::to_string(rt.now().count()) + " " + what); }

  Runtime rt{{.driven = true}};
  std::vector<std::string> log;
};

TEST_F(Driven, TimersFireInDeadlineOrderOnlyWhenTheClockPassesThem) {
  for (auto [name, delay] : {std::pair{"b", 20ms}, std::pair{"a", 10ms}, std::pair{"c", 20ms}}) {
    spawn(rt, [](Driven& t, std::string name, std::chrono::milliseconds delay) -> Task<void> {
      co_await sleep_for(delay);
      t.note(name);
    }(*this, name, delay));
  }
  rt.run_until_idle();
  rt.advance(9ms);
  EXPECT_TRUE(log.empty());
  rt.advance(11ms);
  EXPECT_EQ(log, (std::vector<std::string>{"10 a", "20 b", "20 c"}));
  EXPECT_EQ(rt.now(), 20ms);
}

TEST_F(Driven, ATimeoutFiresWhenTheClockPassesItNeverSoonerNeverByItself) {
  std::optional<bool> timed_out;
  auto never = make_oneshot_channel<int>();
  spawn(rt, [](OneshotReceiver<int>& rx, std::optional<bool>& out) -> Task<void> {
    auto got = co_await with_timeout(5s, rx.receive());
    out = !got.has_value();
  }(never.receiver, timed_out));
  rt.run_until_idle();
  EXPECT_FALSE(timed_out);  // no time passed: it does not fire on its own
  rt.advance(4999ms);
  EXPECT_FALSE(timed_out);
  rt.advance(1ms);
  EXPECT_EQ(timed_out, true);
}

TEST_F(Driven, AWaitThatWinsItsTimeoutGivesItsValueAndTheTimerIsGone) {
  auto ch = make_oneshot_channel<int>();
  std::optional<std::expected<std::optional<int>, TimedOut>> got;
  spawn(rt, [](OneshotReceiver<int>& rx, auto& out) -> Task<void> {
    out = co_await with_timeout(5s, rx.receive());
  }(ch.receiver, got));
  rt.advance(1s);
  ASSERT_TRUE(std::move(ch.sender).send(7));
  rt.run_until_idle();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, 7);
  rt.advance(10s);  // the cancelled timer wakes nobody
  EXPECT_EQ(**got, 7);
}

TEST_F(Driven, AnAbortedTaskEndsAtItsWaitAndNothingAfterItRuns) {
  auto ch = make_bounded_channel<int>(1);
  auto handle = spawn_abortable(rt, [](Driven& t, BoundedReceiver<int>& rx) -> Task<void> {
    t.note("waiting");
    co_await rx.receive();
    t.note("after the receive");
  }(*this, ch.receiver));
  auto sleeper = spawn_abortable(rt, [](Driven& t) -> Task<void> {
    co_await sleep_for(1h);
    t.note("after the sleep");
  }(*this));
  // Under a time limit the abort ends both sides of the race, which is still only an abort.
  auto limited = spawn_abortable(rt, [](Driven& t, BoundedReceiver<int>& rx) -> Task<void> {
    co_await with_timeout(1h, rx.receive());
    t.note("after the limited receive");
  }(*this, ch.receiver));
  rt.run_until_idle();
  handle.abort();
  sleeper.abort();
  limited.abort();
  rt.run_until_idle();
  EXPECT_TRUE(handle.finished());
  EXPECT_TRUE(sleeper.finished());
  EXPECT_TRUE(limited.finished());
  // A value sent afterwards is not taken by the aborted receive.
  EXPECT_TRUE(ch.sender.try_send(1));
  rt.advance(2h);
  EXPECT_EQ(log, std::vector<std::string>{"0 waiting"});
  EXPECT_EQ(ch.receiver.size(), 1u);
}

TEST_F(Driven, AbortBeforeTheFirstWaitEndsTheTaskThere) {
  auto handle = spawn_abortable(rt, [](Driven& t) -> Task<void> {
    t.note("started");
    co_await sleep_for(1ms);
    t.note("slept");
  }(*this));
  handle.abort();
  rt.advance(1s);
  EXPECT_TRUE(handle.finished());
  EXPECT_EQ(log, std::vector<std::string>{"0 started"});
}

TEST_F(Driven, AFullBoundedChannelMakesTheSenderWaitUntilOneIsTaken) {
  auto ch = make_bounded_channel<int>(2);
  spawn(rt, [](Driven& t, BoundedSender<int> tx) -> Task<void> {
    for (int i = 1; i <= 3; ++i) {
      co_await tx.send(i);
      t.note("sent " + std::to_string(i));
    }
  }(*this, ch.sender));
  rt.run_until_idle();
  EXPECT_EQ(log, (std::vector<std::string>{"0 sent 1", "0 sent 2"}));
  std::vector<int> got;
  spawn(rt, [](BoundedReceiver<int>& rx, std::vector<int>& got) -> Task<void> {
    while (auto v = co_await rx.receive()) got.push_back(*v);
  }(ch.receiver, got));
  rt.run_until_idle();
  EXPECT_EQ(log.back(), "0 sent 3");
  // The test's own sender still holds the channel open.
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  { auto gone = std::move(ch.sender); }
  rt.run_until_idle();
}

TEST_F(Driven, ABoundedChannelClosesForTheReceiverWhenTheLastSenderIsGoneAndForSendersWhenTheReceiverIs) {
  auto ch = make_bounded_channel<std::string>(4);
  std::vector<std::optional<std::string>> got;
  ASSERT_TRUE(ch.sender.try_send("one"));
  spawn(rt, [](BoundedReceiver<std::string>& rx, auto& got) -> Task<void> {
    got.push_back(co_await rx.receive());
    got.push_back(co_await rx.receive());
  }(ch.receiver, got));
  { auto last = std::move(ch.sender); }
  rt.run_until_idle();
  EXPECT_EQ(got, (std::vector<std::optional<std::string>>{"one", std::nullopt}));

  auto other = make_bounded_channel<int>(1);
  ASSERT_TRUE(other.sender.try_send(1));
  std::optional<bool> sent;
  spawn(rt, [](BoundedSender<int>& tx, std::optional<bool>& sent) -> Task<void> {
    sent = co_await tx.send(2);
  }(other.sender, sent));
  rt.run_until_idle();
  EXPECT_FALSE(sent);  // waiting for room
  { auto gone = std::move(other.receiver); }
  rt.run_until_idle();
  EXPECT_EQ(sent, false);
  EXPECT_FALSE(other.sender.try_send(3));
}

// An offer that does not go in leaves the value with the caller, full or closed alike.
TEST_F(Driven, AnOfferTheChannelCannotTakeKeepsTheValue) {
  using Offer = BoundedSender<std::string>::Offer;
  auto ch = make_bounded_channel<std::string>(1);
  std::string first = "first";
  EXPECT_EQ(ch.sender.offer(first), Offer::Sent);
  std::string second = "second";
  EXPECT_EQ(ch.sender.offer(second), Offer::Full);
  EXPECT_EQ(second, "second");
  EXPECT_EQ(ch.receiver.try_receive(), "first");
  { auto gone = std::move(ch.receiver); }
  EXPECT_EQ(ch.sender.offer(second), Offer::Closed);
  EXPECT_EQ(second, "second");
}

TEST_F(Driven, ASendAbandonedByItsTimeoutLeavesNothingInTheChannel) {
  auto ch = make_bounded_channel<int>(1);
  ASSERT_TRUE(ch.sender.try_send(1));
  std::optional<bool> timed_out;
  spawn(rt, [](BoundedSender<int>& tx, std::optional<bool>& out) -> Task<void> {
    auto sent = co_await with_timeout(30s, tx.send(2));
    out = !sent.has_value();
  }(ch.sender, timed_out));
  rt.advance(30s);
  EXPECT_EQ(timed_out, true);
  std::vector<int> got;
  spawn(rt, [](BoundedReceiver<int>& rx, std::vector<int>& got) -> Task<void> {
    got.push_back(*co_await rx.receive());
    auto next = co_await with_timeout(1s, rx.receive());
    if (next && *next) got.push_back(**next);
  }(ch.receiver, got));
  rt.advance(2s);
  EXPECT_EQ(got, std::vector<int>{1});
}

TEST_F(Driven, AOneshotWhoseReceiverIsGoneGivesTheValueBackAndOneWhoseSenderIsGoneGivesNone) {
  auto first = make_oneshot_channel<std::string>();
  { auto gone = std::move(first.receiver); }
  EXPECT_TRUE(first.sender.is_closed());
  auto back = std::move(first.sender).send("paired");
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error(), "paired");

  auto second = make_oneshot_channel<std::string>();
  std::optional<std::optional<std::string>> got;
  spawn(rt, [](OneshotReceiver<std::string>& rx, auto& got) -> Task<void> { got = co_await rx.receive(); }(
                second.receiver, got));
  rt.run_until_idle();
  EXPECT_FALSE(got);
  { auto gone = std::move(second.sender); }
  rt.run_until_idle();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::nullopt);
}

TEST_F(Driven, AWatchReceiverSeesTheLatestValueAndTheSendersEnd) {
  auto ch = make_watch_channel<int>(0);
  std::vector<int> seen;
  spawn(rt, [](WatchReceiver<int>& rx, std::vector<int>& seen) -> Task<void> {
    while (co_await rx.changed()) seen.push_back(rx.borrow_and_update());
    seen.push_back(-1);
  }(ch.receiver, seen));
  rt.run_until_idle();
  ch.sender.send(1);
  rt.run_until_idle();
  ch.sender.send(2);
  ch.sender.send(3);  // one look sees only the last
  rt.run_until_idle();
  { auto gone = std::move(ch.sender); }
  rt.run_until_idle();
  EXPECT_EQ(seen, (std::vector<int>{1, 3, -1}));
}

TEST_F(Driven, TheAsyncMutexIsHeldAcrossWaitsAndTakenInOrderAndAnAbandonedWaiterLeavesTheQueue) {
  AsyncMutex mutex;
  auto holder = [](Driven& t, AsyncMutex& mutex, std::string name) -> Task<void> {
    auto guard = co_await mutex.lock();
    t.note(name + " holds");
    co_await sleep_for(10ms);
    t.note(name + " lets go");
  };
  spawn(rt, holder(*this, mutex, "a"));
  auto b = spawn_abortable(rt, holder(*this, mutex, "b"));
  spawn(rt, holder(*this, mutex, "c"));
  rt.run_until_idle();
  EXPECT_FALSE(mutex.try_lock());
  b.abort();
  rt.advance(100ms);
  EXPECT_EQ(log, (std::vector<std::string>{"0 a holds", "10 a lets go", "10 c holds", "20 c lets go"}));
  EXPECT_TRUE(mutex.try_lock());
}

TEST_F(Driven, ThousandsOfWaitersInOneStepEachGetTheirTurn) {
  auto ch = make_bounded_channel<int>(1);
  int sent = 0;
  for (int i = 0; i < 10000; ++i)
    spawn(rt, [](BoundedSender<int> tx, int i, int& sent) -> Task<void> {
      if (co_await tx.send(i)) ++sent;
    }(ch.sender, i, sent));
  long sum = 0;
  spawn(rt, [](BoundedReceiver<int>& rx, long& sum) -> Task<void> {
    while (auto v = co_await rx.receive()) sum += *v;
  }(ch.receiver, sum));
  { auto mine = std::move(ch.sender); }
  rt.run_until_idle();
  EXPECT_EQ(sent, 10000);
  EXPECT_EQ(sum, 10000L * 9999 / 2);
}

}  // namespace
}  // namespace qm::runtime

#include "core/queue/paste_queue.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

using batch_step::Finished;
using batch_step::NotInBatch;
using batch_step::Progress;

Id clip(std::uint8_t n) {
  Id id;
  id.bytes[15] = n;
  return id;
}

const Id A = clip(1), B = clip(2), W = clip(3), X = clip(4), Y = clip(5), Z = clip(6);

std::vector<Id> clips_of(const PasteQueue& queue) {
  std::vector<Id> ids;
  for (const QueueEntry& e : queue.queue_entries()) ids.push_back(e.clip_id);
  return ids;
}

// A queue with a listener that counts notifications.
class PasteQueueTest : public ::testing::Test {
 protected:
  PasteQueueTest() {
    queue.add_queue_listener([this] { ++notified; });
  }
  PasteQueue queue;
  int notified = 0;
};

TEST_F(PasteQueueTest, SerialsCountFromOneAndDuplicatesGetTheirOwn) {
  queue.queue_push_front(A);
  queue.queue_append(B);
  EXPECT_EQ(queue.queue_entries(), (std::vector<QueueEntry>{{A, 1}, {B, 2}}));
  EXPECT_TRUE(queue.queue_add_if_absent(X));
  EXPECT_FALSE(queue.queue_add_if_absent(X));
  EXPECT_EQ(queue.queue_append(X), (QueueEntry{X, 4}));
  EXPECT_EQ(queue.queue_len(), 4u);
  EXPECT_TRUE(queue.queue_contains(X));
  EXPECT_FALSE(queue.queue_contains(Y));
  EXPECT_EQ(notified, 4);
}

TEST_F(PasteQueueTest, ManyAreAppendedInOrderWithOneNoticeAndNoneWithNone) {
  EXPECT_EQ(queue.queue_append_many({}), 0u);
  EXPECT_EQ(notified, 0);
  queue.queue_append(A);
  const Id many[] = {B, A, B};
  EXPECT_EQ(queue.queue_append_many(many), 3u);
  EXPECT_EQ(queue.queue_entries(), (std::vector<QueueEntry>{{A, 1}, {B, 2}, {A, 3}, {B, 4}}));
  EXPECT_EQ(notified, 2);
}

TEST_F(PasteQueueTest, TakenEntryGoesBackWithItsSerial) {
  queue.queue_append(A);
  queue.queue_append(B);
  auto taken = queue.queue_take_front();
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, (QueueEntry{A, 1}));
  queue.queue_restore_entry(*taken);
  EXPECT_EQ(queue.queue_entries(), (std::vector<QueueEntry>{{A, 1}, {B, 2}}));
}

TEST_F(PasteQueueTest, RestoredForeignEntryDoesNotCollideWithLaterSerials) {
  queue.queue_restore_entry({A, 7});
  EXPECT_EQ(queue.queue_append(B).serial, 8u);
}

// Every operation that finds nothing to do leaves the queue as it was and notifies nobody.
TEST(PasteQueue, OperationsThatChangeNothingNotifyNobody) {
  struct Case {
    const char* what;
    std::function<void(PasteQueue&)> setup;
    std::function<void(PasteQueue&)> operation;
  };
  auto two = [](PasteQueue& q) {
    q.queue_append(A);
    q.queue_append(B);
  };
  auto batch = [](PasteQueue& q) {
    std::vector<Id> form{X, Y};
    q.queue_start_batch(form);
  };
  const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  const std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  const std::vector<Case> table = {
      {"add a queued clip", two, [](PasteQueue& q) { q.queue_add_if_absent(A); }},
      {"restore a present serial", two, [](PasteQueue& q) { q.queue_restore_entry({W, 2}); }},
      {"move the first up", two, [](PasteQueue& q) { q.queue_move_entry(1, -1); }},
      {"move the last down", two, [](PasteQueue& q) { q.queue_move_entry(2, 1); }},
      {"move by nothing", two, [](PasteQueue& q) { q.queue_move_entry(1, 0); }},
      {"move far up", two, [&](PasteQueue& q) { q.queue_move_entry(2, lowest); }},
      {"move far down", two, [&](PasteQueue& q) { q.queue_move_entry(1, highest); }},
      {"move an unknown serial", two, [](PasteQueue& q) { q.queue_move_entry(9, 1); }},
      {"move to its own place", two, [](PasteQueue& q) { q.queue_move_to(2, 5); }},
      {"move to place 0 from the front", two, [](PasteQueue& q) { q.queue_move_to(1, 0); }},
      {"move_to an unknown serial", two, [](PasteQueue& q) { q.queue_move_to(9, 1); }},
      {"remove an absent clip", two, [](PasteQueue& q) { q.queue_remove_clip(W); }},
      {"remove an unknown entry", two, [](PasteQueue& q) { q.queue_remove_entry(A, 9); }},
      {"remove a clip outside the batch", batch, [](PasteQueue& q) { q.queue_remove_entry(W, 9); }},
      {"discard an unknown serial", two, [](PasteQueue& q) { q.queue_discard_entry(9); }},
      {"clear an empty queue", [](PasteQueue&) {}, [](PasteQueue& q) { q.paste_queue_clear(); }},
      {"take from an empty queue", [](PasteQueue&) {}, [](PasteQueue& q) { q.queue_take_front(); }},
      {"cancel a batch that is not broken", batch, [](PasteQueue& q) { q.queue_cancel_batch(); }},
      {"cancel without a batch", two, [](PasteQueue& q) { q.queue_cancel_batch(); }},
      {"start an empty batch", batch, [](PasteQueue& q) { q.queue_start_batch({}); }},
      {"replace an absent clip", batch, [](PasteQueue& q) { q.queue_replace_clip(W, A); }},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    PasteQueue queue;
    c.setup(queue);
    auto entries = queue.queue_entries();
    auto batch_before = queue.queue_batch();
    int notified = 0;
    queue.add_queue_listener([&] { ++notified; });
    c.operation(queue);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(queue.queue_entries(), entries);
    EXPECT_EQ(queue.queue_batch(), batch_before);
  }
}

TEST(PasteQueue, MovesEntriesByOffsetAndToPlaces) {
  struct Case {
    std::function<void(PasteQueue&)> move;
    std::vector<Id> expected;
  };
  // The queue starts A(1) B(2) W(3) X(4).
  const std::vector<Case> table = {
      {[](PasteQueue& q) { q.queue_move_entry(1, 1); }, {B, A, W, X}},
      {[](PasteQueue& q) { q.queue_move_entry(1, 3); }, {X, B, W, A}},
      {[](PasteQueue& q) { q.queue_move_entry(4, -2); }, {A, X, W, B}},
      {[](PasteQueue& q) { q.queue_move_to(4, 0); }, {X, A, B, W}},
      {[](PasteQueue& q) { q.queue_move_to(4, 1); }, {X, A, B, W}},
      {[](PasteQueue& q) { q.queue_move_to(1, 3); }, {B, W, A, X}},
      {[](PasteQueue& q) { q.queue_move_to(1, 99); }, {B, W, X, A}},
      {[](PasteQueue& q) { q.queue_move_to(3, 2); }, {A, W, B, X}},
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    PasteQueue queue;
    for (const Id& id : {A, B, W, X}) queue.queue_append(id);
    int notified = 0;
    queue.add_queue_listener([&] { ++notified; });
    table[i].move(queue);
    EXPECT_EQ(clips_of(queue), table[i].expected);
    EXPECT_EQ(notified, 1);
    std::set<std::uint64_t> serials;
    for (const QueueEntry& e : queue.queue_entries()) serials.insert(e.serial);
    EXPECT_EQ(serials, (std::set<std::uint64_t>{1, 2, 3, 4}));  // whole entries move
  }
}

TEST_F(PasteQueueTest, RemovingAClipTakesEveryEntryOfIt) {
  queue.queue_append(A);
  queue.queue_append(B);
  queue.queue_append(A);
  EXPECT_TRUE(queue.queue_remove_clip(A));
  EXPECT_EQ(queue.queue_entries(), (std::vector<QueueEntry>{{B, 2}}));
  EXPECT_EQ(notified, 4);
}

TEST_F(PasteQueueTest, RemovingSeveralClipsNotifiesOnceAndOnlyWhenAnyWent) {
  const Id none[] = {X, Y};
  EXPECT_FALSE(queue.queue_remove_clips(none)) << "an empty queue";
  queue.queue_append(A);
  queue.queue_append(B);
  queue.queue_append(A);
  EXPECT_FALSE(queue.queue_remove_clips(none));
  EXPECT_EQ(notified, 3);
  const Id some[] = {X, A, B, A};
  EXPECT_TRUE(queue.queue_remove_clips(some));
  EXPECT_EQ(queue.queue_len(), 0u);
  EXPECT_EQ(notified, 4);
}

TEST_F(PasteQueueTest, FormBatchBorrowsQueuedClipsAndKeepsTheirSerials) {
  queue.queue_append(Y);  // serial 1
  queue.queue_append(W);  // serial 2
  std::vector<Id> form{X, Y, Z, X};
  EXPECT_EQ(queue.queue_start_batch(form), (BatchStart{3, 0}));
  EXPECT_EQ(queue.queue_entries(), (std::vector<QueueEntry>{{X, 3}, {Y, 1}, {Z, 4}, {W, 2}}));
  EXPECT_EQ(queue.queue_batch(), (QueueBatch{{X, Y, Z}, {X, Y, Z}, {Y}, false}));
  EXPECT_EQ(batch_own_pending(*queue.queue_batch()), (std::vector<Id>{X, Z}));
}

TEST_F(PasteQueueTest, PastingABatchReportsProgressThenFinishes) {
  std::vector<Id> form{X, Y, Z};
  queue.queue_append(W);
  queue.queue_start_batch(form);
  std::vector<BatchStep> steps;
  for (int i = 0; i < 3; ++i) {
    auto taken = queue.queue_take_front();
    ASSERT_TRUE(taken);
    steps.push_back(queue.queue_remove_entry(taken->clip_id, taken->serial));
  }
  EXPECT_EQ(steps, (std::vector<BatchStep>{Progress{1, 3}, Progress{2, 3}, Finished{1, 3}}));
  EXPECT_FALSE(queue.queue_batch());
  EXPECT_EQ(clips_of(queue), std::vector<Id>{W});
  // Pasting the clip after the batch is no batch step.
  auto last = queue.queue_take_front();
  EXPECT_EQ(queue.queue_remove_entry(last->clip_id, last->serial), BatchStep{NotInBatch{}});
}

TEST_F(PasteQueueTest, DeletingAPendingClipBreaksTheBatchAndCancelKeepsBorrowedEntries) {
  queue.queue_append(Y);
  std::vector<Id> form{X, Y, Z};
  queue.queue_start_batch(form);
  EXPECT_TRUE(queue.queue_remove_clip(Z));
  QueueBatch broken = *queue.queue_batch();
  EXPECT_TRUE(broken.broken);
  EXPECT_EQ(broken.pending, (std::vector<Id>{X, Y}));
  EXPECT_EQ(broken.order, (std::vector<Id>{X, Y, Z}));
  int before = notified;
  EXPECT_TRUE(queue.queue_cancel_batch());
  EXPECT_EQ(notified, before + 1);
  EXPECT_FALSE(queue.queue_batch());
  EXPECT_EQ(queue.queue_entries(), (std::vector<QueueEntry>{{Y, 1}}));
}

TEST_F(PasteQueueTest, BrokenBatchWithNothingPendingStaysUntilCancelled) {
  std::vector<Id> form{X, Y};
  queue.queue_start_batch(form);
  queue.queue_remove_clip(Y);
  auto taken = queue.queue_take_front();
  EXPECT_EQ(queue.queue_remove_entry(taken->clip_id, taken->serial), (BatchStep{Progress{1, 2}}));
  ASSERT_TRUE(queue.queue_batch());
  EXPECT_TRUE(queue.queue_batch()->pending.empty());
  EXPECT_TRUE(queue.queue_cancel_batch());
  EXPECT_FALSE(queue.queue_batch());
}

TEST_F(PasteQueueTest, NewBatchRemovesTheOwnEntriesOfTheOldOne) {
  queue.queue_append(W);
  std::vector<Id> first{X, Y, W};
  queue.queue_start_batch(first);  // X(2) Y(3) W(1); W borrowed
  std::vector<Id> second{Y, Z};
  EXPECT_EQ(queue.queue_start_batch(second), (BatchStart{2, 1}));  // X goes, W stays
  EXPECT_EQ(queue.queue_entries(), (std::vector<QueueEntry>{{Y, 3}, {Z, 4}, {W, 1}}));
  // Y was the old batch's own entry, so the new batch does not count it as borrowed.
  EXPECT_EQ(queue.queue_batch(), (QueueBatch{{Y, Z}, {Y, Z}, {}, false}));
}

TEST_F(PasteQueueTest, DiscardingTheLastPendingEntryDropsTheBatch) {
  std::vector<Id> form{X, Y};
  queue.queue_start_batch(form);
  queue.queue_append(X);  // a second, independent entry of X
  EXPECT_TRUE(queue.queue_discard_entry(3));  // not X's first entry: the batch is untouched
  EXPECT_EQ(queue.queue_batch()->pending, (std::vector<Id>{X, Y}));
  EXPECT_TRUE(queue.queue_discard_entry(1));
  EXPECT_EQ(queue.queue_batch()->pending, std::vector<Id>{Y});
  EXPECT_TRUE(queue.queue_discard_entry(2));
  EXPECT_FALSE(queue.queue_batch());
  EXPECT_EQ(queue.queue_len(), 0u);
}

TEST_F(PasteQueueTest, FoldingAPendingClipCarriesItsPlacesOver) {
  std::vector<Id> form{X, Y};
  queue.queue_start_batch(form);
  EXPECT_TRUE(queue.queue_replace_clip(X, A));
  EXPECT_EQ(queue.queue_entries(), (std::vector<QueueEntry>{{A, 1}, {Y, 2}}));
  EXPECT_EQ(queue.queue_batch(), (QueueBatch{{A, Y}, {A, Y}, {}, false}));
  // When the new clip is queued already, the old one is only taken out and the batch breaks.
  queue.queue_append(B);
  EXPECT_TRUE(queue.queue_replace_clip(Y, B));
  EXPECT_EQ(clips_of(queue), (std::vector<Id>{A, B}));
  EXPECT_TRUE(queue.queue_batch()->broken);
}

TEST_F(PasteQueueTest, FoldingAClipIntoItselfKeepsItsEntries) {
  queue.queue_append(A);
  std::vector<Id> form{A};
  queue.queue_start_batch(form);
  int before = notified;
  EXPECT_FALSE(queue.queue_replace_clip(A, A));
  EXPECT_EQ(queue.queue_entries(), (std::vector<QueueEntry>{{A, 1}}));
  EXPECT_FALSE(queue.queue_batch()->broken);
  EXPECT_EQ(notified, before);
}

TEST_F(PasteQueueTest, ClearDropsEntriesAndBatch) {
  std::vector<Id> form{X};
  queue.queue_start_batch(form);
  queue.queue_append(A);
  int before = notified;
  queue.paste_queue_clear();
  EXPECT_EQ(notified, before + 1);
  EXPECT_EQ(queue.queue_len(), 0u);
  EXPECT_FALSE(queue.queue_batch());
}

TEST(PasteQueueListeners, RunInOrderAndCanBeRemoved) {
  PasteQueue queue;
  std::vector<int> calls;
  queue.add_queue_listener([&] { calls.push_back(1); });
  auto second = queue.add_queue_listener([&] { calls.push_back(2); });
  queue.add_queue_listener({});  // an empty listener is skipped
  queue.queue_append(A);
  queue.remove_queue_listener(second);
  queue.queue_append(B);
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 1}));
}

// A listener may read and change the queue and the listener list on its own thread: neither
// lock is held while it runs.
TEST(PasteQueueListeners, MayUseTheQueueFromInsideANotification) {
  PasteQueue queue;
  std::vector<std::size_t> lengths;
  bool added_back = false;
  queue.add_queue_listener([&] {
    lengths.push_back(queue.queue_len());
    if (!added_back) {
      added_back = true;
      queue.queue_append(B);  // notifies again, from inside the listener
      auto extra = queue.add_queue_listener([] {});
      queue.remove_queue_listener(extra);
    }
  });
  queue.queue_append(A);
  EXPECT_EQ(lengths, (std::vector<std::size_t>{1, 2}));
}

// While a listener runs, another thread gets both locks at once: the listener waits for that
// thread to finish its queue and listener work, which could never happen under a held lock.
TEST(PasteQueueListeners, OtherThreadsAreNotBlockedWhileAListenerRuns) {
  PasteQueue queue;
  std::atomic<int> calls = 0;
  queue.add_queue_listener([&] {
    if (calls++ > 0) return;
    std::thread other([&] {
      queue.queue_entries();
      queue.queue_add_if_absent(B);
      queue.remove_queue_listener(queue.add_queue_listener([] {}));
    });
    other.join();
  });
  queue.queue_append(A);
  EXPECT_EQ(clips_of(queue), (std::vector<Id>{A, B}));
  EXPECT_EQ(calls.load(), 2);
}

TEST(PasteQueueThreads, ConcurrentAppendsGetUniqueSerialsAndOneNotificationEach) {
  PasteQueue queue;
  std::atomic<int> notified = 0;
  queue.add_queue_listener([&] {
    ++notified;
    queue.queue_len();
  });
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          if (i % 2 == 0) queue.queue_append(clip(static_cast<std::uint8_t>(t)));
          else queue.queue_push_front(clip(static_cast<std::uint8_t>(t)));
        }
      });
  }
  std::set<std::uint64_t> serials;
  for (const QueueEntry& e : queue.queue_entries()) serials.insert(e.serial);
  EXPECT_EQ(serials.size(), std::size_t{kThreads * kPerThread});
  EXPECT_EQ(*serials.begin(), 1u);
  EXPECT_EQ(*serials.rbegin(), std::uint64_t{kThreads * kPerThread});
  EXPECT_EQ(notified.load(), kThreads * kPerThread);
}

// Producers, a paste-next loop, form batches and deletions run at once while a listener reads the
// queue; afterwards every entry is one the run made, once, and the batch is consistent.
TEST(PasteQueueThreads, MixedOperationsKeepTheStateConsistent) {
  PasteQueue queue;
  std::atomic<std::size_t> seen = 0;
  queue.add_queue_listener([&] { seen += queue.queue_entries().size(); });
  constexpr int kRounds = 300;
  {
    std::vector<std::jthread> threads;
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) queue.queue_append(clip(static_cast<std::uint8_t>(i % 9)));
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (auto batch = queue.queue_batch(); batch && batch->broken) {
          queue.queue_cancel_batch();
          continue;
        }
        if (auto taken = queue.queue_take_front()) {
          if (i % 5 == 0) queue.queue_restore_entry(*taken);
          else queue.queue_remove_entry(taken->clip_id, taken->serial);
        }
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds / 10; ++i) {
        std::vector<Id> form{clip(static_cast<std::uint8_t>(i % 9)), clip(20), clip(21)};
        queue.queue_start_batch(form);
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        queue.queue_remove_clip(clip(static_cast<std::uint8_t>((i * 7) % 9)));
        queue.queue_replace_clip(clip(20), clip(22));
        queue.queue_move_to(static_cast<std::uint64_t>(i), 1);
      }
    });
  }
  std::set<std::uint64_t> serials;
  for (const QueueEntry& e : queue.queue_entries()) {
    EXPECT_TRUE(serials.insert(e.serial).second) << "serial " << e.serial << " twice";
    EXPECT_GE(e.serial, 1u);
  }
  if (auto batch = queue.queue_batch()) {
    for (const Id& id : batch->pending) EXPECT_TRUE(std::ranges::count(batch->order, id) == 1);
    for (const Id& id : batch->borrowed) EXPECT_TRUE(std::ranges::count(batch->pending, id) >= 1);
  }
}

}  // namespace
}  // namespace qm

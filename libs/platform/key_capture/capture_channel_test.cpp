#include "platform/key_capture/capture_channel.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/key_capture/byte_lock.h"
#include "platform/key_capture/key_capture_state.h"

namespace qm::platform {
namespace {

TEST(CaptureChannel, ReceiverEndsOnlyWhenEverySenderIsGone) {
  auto [sender, receiver] = make_capture_channel();
  std::optional<CaptureSender> copy = sender;
  ASSERT_TRUE(sender.send(capture_message::MaskTap{}));
  { auto dropped = std::move(sender); }
  ASSERT_TRUE(copy->send(capture_message::KeysLost{}));
  std::thread drop([&] { copy.reset(); });
  EXPECT_EQ(receiver.receive()->index(), 2u);
  EXPECT_EQ(receiver.receive()->index(), 6u);
  drop.join();
  EXPECT_FALSE(receiver.receive());
}

TEST(CaptureChannel, StateWithoutWorkerSendsNothing) {
  KeyCaptureState state;
  EXPECT_TRUE(state.is_empty());
  state.send_to_worker(capture_message::MaskTap{});  // no sender: dropped
  auto [sender, receiver] = make_capture_channel();
  state.worker_sender = std::move(sender);
  state.send_to_worker(capture_message::ResetTyping{});
  state.worker_sender.reset();
  EXPECT_EQ(receiver.receive()->index(), 11u);
  EXPECT_FALSE(receiver.receive());
}

TEST(ByteLock, TryLockFailsWhileHeldAndWaitersAreWokenAtUnlock) {
  ByteLock lock;
  ASSERT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock());
  int counter = 0;
  std::thread other([&] {
    for (int i = 0; i < 1000; ++i) {
      std::lock_guard guard(lock);
      ++counter;
    }
  });
  lock.unlock();
  for (int i = 0; i < 1000; ++i) {
    std::lock_guard guard(lock);
    ++counter;
  }
  other.join();
  EXPECT_EQ(counter, 2000);
}

TEST(KeyCaptureState, OfferIdsSkipZeroOnWrapAround) {
  KeyCaptureState state;
  state.offer_counter = ~std::uint64_t{0} - 1;
  EXPECT_EQ(state.take_offer_id(), ~std::uint64_t{0});
  EXPECT_EQ(state.take_offer_id(), 1u);
}

}  // namespace
}  // namespace qm::platform

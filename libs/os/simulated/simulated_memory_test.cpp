#include "os/simulated/simulated_memory.h"

#include <gtest/gtest.h>

namespace qm::os {
namespace {

TEST(SimulatedMemory, ReleasesRecordWhetherTheProgramWipedTheBlock) {
  SimulatedMemory memory;
  SystemBuffer wiped = memory.allocate(Allocator::kLocal, 32);
  SystemBuffer kept = memory.allocate(Allocator::kCoTaskMem, 8);
  ASSERT_NE(wiped.handle, 0u);
  ASSERT_EQ(wiped.bytes.size(), 32u);
  std::fill(wiped.bytes.begin(), wiped.bytes.end(), 0x5a);
  std::fill(kept.bytes.begin(), kept.bytes.end(), 0x5a);
  std::fill(wiped.bytes.begin(), wiped.bytes.end(), 0);
  memory.release(wiped, Allocator::kLocal);
  memory.release(kept, Allocator::kLocal);  // the wrong call, and not wiped
  auto released = memory.released();
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].size, 32u);
  EXPECT_TRUE(released[0].wiped);
  EXPECT_TRUE(released[0].matching_call);
  EXPECT_FALSE(released[1].wiped);
  EXPECT_FALSE(released[1].matching_call);
  EXPECT_EQ(memory.live_buffers(), 0u);
}

TEST(SimulatedMemory, ReleasingTwiceOrNothingIsABadRelease) {
  SimulatedMemory memory;
  SystemBuffer block = memory.allocate(Allocator::kLocal, 4);
  memory.release(block, Allocator::kLocal);
  memory.release(block, Allocator::kLocal);
  memory.release({}, Allocator::kLocal);
  EXPECT_EQ(memory.bad_releases(), 2u);
  EXPECT_EQ(memory.allocate(Allocator::kLocal, 0).handle, 0u) << "no data, no block";
  SystemBuffer discarded = memory.allocate(Allocator::kLocal, 4);
  memory.discard(discarded);
  EXPECT_EQ(memory.live_buffers(), 0u);
  EXPECT_EQ(memory.released().size(), 1u) << "a discarded block was never the program's";
}

}  // namespace
}  // namespace qm::os

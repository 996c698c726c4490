#include "platform/field_scan/field_scan_state.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

using std::chrono::seconds;
const auto kSoon = std::chrono::steady_clock::time_point(seconds(100));

TEST(FieldScanStateTest, CancellingTheActiveScanDropsItsResultAndDeadline) {
  FieldScanState state;
  state.begin(7, kSoon);
  state.publish({7});
  state.cancel_field_scan(7);
  EXPECT_EQ(state.active_token(), 0u);
  EXPECT_FALSE(state.take_result());
  EXPECT_FALSE(state.deadline());
}

// A cancel that lost the token exchange used to clear the newer scan's result and deadline anyway.
TEST(FieldScanStateTest, CancelWithAStaleTokenDoesNotClearTheNewerScansResultOrDeadline) {
  FieldScanState state;
  state.begin(7, std::nullopt);
  state.begin(8, kSoon);  // a newer pick took the scan over
  state.publish({8});
  state.cancel_field_scan(7);
  EXPECT_EQ(state.active_token(), 8u);
  ASSERT_TRUE(state.take_result());
  EXPECT_EQ(state.deadline(), kSoon);
  state.cancel_field_scan(0);  // no scan has token 0
  EXPECT_EQ(state.active_token(), 8u);
}

TEST(FieldScanStateTest, TheScanIsStuckOnlyWhenBusyWithoutAHeartbeatFor5001Ms) {
  FieldScanState state;
  state.write_scan_heartbeat(10'000);
  EXPECT_FALSE(state.scan_stuck(20'000)) << "waiting for a message is not stuck";
  state.set_scan_busy(true);
  EXPECT_FALSE(state.scan_stuck(15'000));
  EXPECT_TRUE(state.scan_stuck(15'001));
  EXPECT_FALSE(state.scan_stuck(9'000)) << "a heartbeat from the future counts as fresh";
}

}  // namespace
}  // namespace qm::platform

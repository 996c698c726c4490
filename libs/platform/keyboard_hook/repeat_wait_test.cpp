#include "platform/keyboard_hook/repeat_wait.h"

#include <utility>

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(RepeatWaitForDelay, FollowsTheKeyboardDelaySetting) {
  const std::pair<std::optional<std::uint32_t>, std::uint32_t> rows[] = {
      {0u, 550}, {1u, 650}, {2u, 900}, {3u, 1150}, {7u, 1150}, {std::nullopt, 1150}};
  for (auto [delay, wait] : rows) EXPECT_EQ(repeat_wait_for_delay(delay), wait) << delay.value_or(99);
}

}  // namespace
}  // namespace qm::platform

#include "platform/keyboard_hook/repeat_wait.h"

#include <algorithm>

#include "os/input.h"

namespace qm::platform {

namespace {

constexpr std::uint32_t kMaxKeyboardDelay = 3;  // also the answer when the setting cannot be read
constexpr std::uint32_t kKeyboardDelayStepMs = 250;
constexpr std::uint32_t kRepeatWaitExtraMs = 400;
constexpr std::uint32_t kRepeatWaitLeastMs = 550;

}  // namespace

std::uint32_t repeat_wait_for_delay(std::optional<std::uint32_t> keyboard_delay) {
  const std::uint32_t delay = std::min(keyboard_delay.value_or(kMaxKeyboardDelay), kMaxKeyboardDelay);
  return std::max(delay * kKeyboardDelayStepMs + kRepeatWaitExtraMs, kRepeatWaitLeastMs);
}

std::uint32_t current_repeat_wait(const os::Input& input) {
  const auto delay = input.keyboard_delay();
  return repeat_wait_for_delay(delay ? std::optional(*delay) : std::nullopt);
}

}  // namespace qm::platform

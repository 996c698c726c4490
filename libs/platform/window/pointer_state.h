#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace qm::os {
class Input;
class Monitors;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The pointer as a drag loop polls it, on any thread.
class PointerState {
 public:
  PointerState(const os::Windows& windows, const os::Input& input, const os::Monitors& monitors)
      : windows_(windows), input_(input), monitors_(monitors) {}

  // The primary button is held: the right one when the user swapped the buttons
  // (SM_SWAPBUTTON), else the left; held when its asynchronous key state has the high bit.
  bool primary_button_down() const;
  // GetCursorPos; none when it cannot be read.
  std::optional<std::pair<std::int32_t, std::int32_t>> cursor() const;

 private:
  const os::Windows& windows_;
  const os::Input& input_;
  const os::Monitors& monitors_;
};

}  // namespace qm::platform

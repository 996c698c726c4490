#include "platform/window/pointer_state.h"

#include "os/input.h"
#include "os/monitors.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "os/windows.h"

namespace qm::platform {

bool PointerState::primary_button_down() const {
  const bool swapped = windows_.get_system_metrics(os::kSmSwapButton) != 0;
  const auto vk = static_cast<int>(swapped ? os::kVkRButton : os::kVkLButton);
  return (static_cast<std::uint16_t>(input_.get_async_key_state(vk)) & 0x8000) != 0;
}

std::optional<std::pair<std::int32_t, std::int32_t>> PointerState::cursor() const {
  auto point = monitors_.get_cursor_pos();
  if (!point) return std::nullopt;
  return std::pair{point->x, point->y};
}

}  // namespace qm::platform

#include "platform/window/caret_rect.h"

#include "os/windows.h"

namespace qm::platform {

std::optional<core::ScreenRect> caret_rect_of_window(const os::Windows& windows, std::optional<std::uint64_t> window) {
  if (!window || *window == 0) return std::nullopt;
  const std::uint32_t thread = windows.get_window_thread_process_id(*window).thread_id;
  if (thread == 0) return std::nullopt;
  auto info = windows.get_gui_thread_info(thread);
  if (!info || info->caret == 0 || info->caret_rect.bottom <= info->caret_rect.top) return std::nullopt;
  auto top_left = windows.client_to_screen(info->caret, {info->caret_rect.left, info->caret_rect.top});
  auto bottom_right = windows.client_to_screen(info->caret, {info->caret_rect.right, info->caret_rect.bottom});
  if (!top_left || !bottom_right) return std::nullopt;
  return core::saturated_rect(top_left->x, top_left->y, std::int64_t{bottom_right->x} - top_left->x,
                              std::int64_t{bottom_right->y} - top_left->y);
}

}  // namespace qm::platform

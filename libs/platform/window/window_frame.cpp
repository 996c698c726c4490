#include "platform/window/window_frame.h"

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "os/monitors.h"
#include "os/window_constants.h"
#include "os/windows.h"

namespace qm::platform {

namespace {

std::uint32_t style_of(const os::Windows& windows, std::uint64_t window) {
  return static_cast<std::uint32_t>(windows.get_window_long(window, os::kGwlStyle).value_or(0));
}

}  // namespace

std::expected<void, PlatformError> WindowFrame::check(std::uint64_t window) const {
  if (window == 0 || !windows_.is_window(window))
    return std::unexpected(PlatformError::other(fmt::format("{:#x} is not a window", window)));
  return {};
}

std::expected<void, PlatformError> WindowFrame::minimize(std::uint64_t window) {
  QM_TRY(check(window));
  (void)windows_.show_window(window, os::kSwMinimize);
  return {};
}

std::expected<bool, PlatformError> WindowFrame::maximized(std::uint64_t window) const {
  QM_TRY(check(window));
  QM_ASSIGN_OR_RETURN(const auto style, windows_.get_window_long(window, os::kGwlStyle), [](std::uint32_t code) {
    return PlatformError::win32("IsZoomed", static_cast<std::int32_t>(code));
  });
  return (static_cast<std::uint32_t>(style) & os::kWsMaximize) != 0;
}

std::expected<void, PlatformError> WindowFrame::maximize(std::uint64_t window) {
  QM_TRY(check(window));
  (void)windows_.show_window(window, os::kSwShowMaximized);
  return {};
}

std::expected<void, PlatformError> WindowFrame::restore(std::uint64_t window) {
  QM_TRY(check(window));
  (void)windows_.show_window(window, os::kSwRestore);
  return {};
}

std::expected<void, PlatformError> WindowFrame::move_to(std::uint64_t window, std::int32_t x, std::int32_t y) {
  QM_TRY(check(window));
  QM_TRY(windows_.set_window_pos(window, os::kHwndTop, x, y, 0, 0, os::kSwpNoSize | os::kSwpNoZOrder | os::kSwpNoActivate),
         [](std::uint32_t code) { return PlatformError::win32("SetWindowPos", static_cast<std::int32_t>(code)); });
  return {};
}

std::uint64_t WindowFrame::foreground_window() const { return windows_.get_foreground_window(); }

bool WindowFrame::show_system_menu(std::uint64_t window) {
  if (!check(window)) return false;
  const std::uint64_t menu = windows_.get_system_menu(window);
  if (menu == 0) return false;
  const std::uint32_t style = style_of(windows_, window);
  const bool zoomed = (style & os::kWsMaximize) != 0;
  const bool sizable = (style & os::kWsThickFrame) != 0;
  const auto set = [&](std::uint32_t command, bool enabled) {
    (void)windows_.enable_menu_item(menu, command, os::kMfByCommand | (enabled ? os::kMfEnabled : os::kMfGrayed));
  };
  set(os::kScRestore, zoomed);
  set(os::kScMove, !zoomed);
  set(os::kScSize, sizable && !zoomed);
  set(os::kScMinimize, true);
  set(os::kScMaximize, sizable && !zoomed);
  set(os::kScClose, true);
  auto cursor = monitors_.get_cursor_pos();
  if (!cursor) return false;
  const std::uint32_t chosen =
      windows_.track_popup_menu(menu, os::kTpmReturnCmd | os::kTpmRightButton, cursor->x, cursor->y, window);
  if (chosen == 0) return false;
  return windows_.post_message(window, os::kWmSysCommand, chosen, 0).has_value();
}

}  // namespace qm::platform

#include "platform/window/window_style.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/screen/screen_monitors.h"

namespace qm::platform {

namespace {

constexpr std::uint32_t kNoActivateTool = os::kWsExNoActivate | os::kWsExToolWindow;
constexpr std::uint32_t kClickThrough = os::kWsExLayered | os::kWsExTransparent;

PlatformError set_window_pos_error(std::uint32_t last_error) {
  return PlatformError::win32("SetWindowPos", hresult_from_last_error(static_cast<std::int32_t>(last_error)));
}

}  // namespace

Done WindowStyles::check(std::uint64_t window) const {
  if (window == 0 || !windows_.is_window(window))
    return std::unexpected(PlatformError::other(fmt::format("{:#x} is not a window", window)));
  return {};
}

Done WindowStyles::hide_window(std::uint64_t window) {
  QM_TRY(check(window));
  (void)windows_.show_window(window, os::kSwHide);
  return {};
}

Done WindowStyles::show_window_no_activate(std::uint64_t window) {
  QM_TRY(check(window));
  (void)windows_.show_window(window, os::kSwShowNoActivate);
  return {};
}

Done WindowStyles::show_window(std::uint64_t window) {
  QM_TRY(check(window));
  (void)windows_.show_window(window, os::kSwShow);
  return {};
}

bool WindowStyles::request_foreground(std::uint64_t window) {
  if (window == 0 || !windows_.is_window(window)) return false;
  return windows_.set_foreground_window(window) && windows_.get_foreground_window() == window;
}

bool WindowStyles::is_window(std::uint64_t window) const { return window != 0 && windows_.is_window(window); }

Done WindowStyles::set_window_topmost(std::uint64_t window) {
  QM_TRY(check(window));
  QM_TRY(windows_.set_window_pos(window, os::kHwndTopmost, 0, 0, 0, 0,
                                 os::kSwpNoSize | os::kSwpNoMove | os::kSwpNoActivate),
         set_window_pos_error);
  return {};
}

Done WindowStyles::move_window_dpi(std::uint64_t window, std::int32_t x, std::int32_t y, std::int32_t width,
                                   std::int32_t height) {
  QM_TRY(check(window));
  auto target = screen_.monitor_of_rect({x, y, width, height});
  const std::uint32_t target_dpi = target ? target->dpi : 0;
  const std::uint32_t current_dpi = windows_.get_dpi_for_window(window);
  if (target_dpi != current_dpi && target_dpi != 0 && current_dpi != 0) {
    QM_TRY(windows_.set_window_pos(window, os::kHwndTopmost, x, y, 0, 0, os::kSwpNoSize | os::kSwpNoActivate),
           set_window_pos_error);
  }
  QM_TRY(windows_.set_window_pos(window, os::kHwndTopmost, x, y, width, height, os::kSwpNoActivate),
         set_window_pos_error);
  return {};
}

Done WindowStyles::place_window(std::uint64_t window, std::int32_t x, std::int32_t y, std::int32_t width,
                                std::int32_t height, bool keep_size) {
  QM_TRY(check(window));
  const std::uint32_t flags = os::kSwpNoZOrder | os::kSwpNoActivate | (keep_size ? os::kSwpNoSize : 0);
  QM_TRY(windows_.set_window_pos(window, 0, x, y, keep_size ? 0 : width, keep_size ? 0 : height, flags),
         set_window_pos_error);
  return {};
}

Done WindowStyles::begin_window_move(std::uint64_t window) {
  QM_TRY(check(window));
  constexpr std::uint64_t kCaption = 2;  // HTCAPTION: the move follows the pointer, as from a caption
  QM_TRY(windows_.post_message(window, os::kWmSysCommand, os::kScMove | kCaption, 0), [](std::uint32_t code) {
    return PlatformError::win32("PostMessageW", static_cast<std::int32_t>(code));
  });
  return {};
}

Done WindowStyles::place_below(std::uint64_t window, std::uint64_t above) {
  QM_TRY(check(window));
  QM_TRY(check(above));
  QM_TRY(windows_.set_window_pos(window, above, 0, 0, 0, 0, os::kSwpNoMove | os::kSwpNoSize | os::kSwpNoActivate),
         set_window_pos_error);
  return {};
}

Done WindowStyles::change_ex_style(std::uint64_t window, std::uint32_t add, std::uint32_t remove, bool always) {
  QM_TRY(check(window));
  const auto current = static_cast<std::uint32_t>(windows_.get_window_long(window, os::kGwlExStyle).value_or(0));
  const std::uint32_t wanted = (current | add) & ~remove;
  if (!always && wanted == current) return {};
  auto written = windows_.set_window_long(window, os::kGwlExStyle, wanted);
  // The call answers the previous style, which may be 0; only a last error marks a failure.
  if (!written && written.error() != 0)
    return std::unexpected(PlatformError::win32("SetWindowLongPtrW", static_cast<std::int32_t>(written.error())));
  return {};
}

Done WindowStyles::set_window_no_activate_tool(std::uint64_t window) {
  return change_ex_style(window, kNoActivateTool, 0, true);
}

Done WindowStyles::clear_window_no_activate(std::uint64_t window) {
  return change_ex_style(window, 0, os::kWsExNoActivate, false);
}

Done WindowStyles::set_window_click_through(std::uint64_t window, bool on) {
  return on ? change_ex_style(window, kClickThrough, 0, false) : change_ex_style(window, 0, kClickThrough, false);
}

Done WindowStyles::set_round_region(std::uint64_t window, std::optional<RoundRegion> region) {
  QM_TRY(check(window));
  if (!region) {
    if (!windows_.set_window_rgn(window, 0, true)) return std::unexpected(PlatformError::other("SetWindowRgn failed"));
    return {};
  }
  const std::int64_t right = std::int64_t{region->x} + region->width + 1;
  const std::int64_t bottom = std::int64_t{region->y} + region->height + 1;
  const std::int64_t ellipse = std::int64_t{region->radius} * 2;
  const std::uint64_t rgn = windows_.create_round_rect_rgn(region->x, region->y, core::saturate_i32(right),
                                                           core::saturate_i32(bottom), core::saturate_i32(ellipse),
                                                           core::saturate_i32(ellipse));
  if (rgn == 0) return std::unexpected(PlatformError::other("CreateRoundRectRgn failed"));
  if (!windows_.set_window_rgn(window, rgn, true)) {
    (void)windows_.delete_object(rgn);
    return std::unexpected(PlatformError::other("SetWindowRgn failed"));
  }
  return {};
}

bool composition_disabled(const PlatformError& error) {
  const auto* call = std::get_if<PlatformError::Win32>(&error.kind);
  return call && call->code == os::kDwmECompositionDisabled;
}

Done WindowStyles::dwm_set(std::uint64_t window, std::uint32_t attribute, std::uint32_t value) {
  const std::int32_t hr = windows_.dwm_set_window_attribute(window, attribute, value);
  if (hr < 0) return std::unexpected(PlatformError::win32("DwmSetWindowAttribute", hr));
  return {};
}

Done WindowStyles::set_window_cloak(std::uint64_t window, bool cloaked) {
  QM_TRY(check(window));
  return dwm_set(window, os::kDwmwaCloak, cloaked ? 1 : 0);
}

Done WindowStyles::set_window_border_colour(std::uint64_t window, std::uint32_t colour) {
  if (!windows_.is_window(window))
    return std::unexpected(PlatformError::other(fmt::format("{:#x} is not a window", window)));
  return dwm_set(window, os::kDwmwaBorderColor, colour);
}

Done WindowStyles::set_window_attribute(std::uint64_t window, std::uint32_t attribute, std::uint32_t value) {
  QM_TRY(check(window));
  return dwm_set(window, attribute, value);
}

Done WindowStyles::disable_window_transitions(std::uint64_t window) {
  QM_TRY(check(window));
  return dwm_set(window, os::kDwmwaTransitionsForceDisabled, 1);
}

Done WindowStyles::enable_window_transitions(std::uint64_t window) {
  QM_TRY(check(window));
  return dwm_set(window, os::kDwmwaTransitionsForceDisabled, 0);
}

bool WindowStyles::window_visible(std::uint64_t window) const {
  return window != 0 && windows_.is_window(window) && windows_.is_window_visible(window);
}

std::optional<core::ScreenRect> WindowStyles::window_rect(std::uint64_t window) const {
  auto r = windows_.get_window_rect(window);
  if (!r || r->width() <= 0 || r->height() <= 0) return std::nullopt;
  return core::ScreenRect{r->left, r->top, r->width(), r->height()};
}

std::optional<core::ScreenRect> WindowStyles::client_rect_on_screen(std::uint64_t window) const {
  auto client = windows_.get_client_rect(window);
  auto origin = windows_.client_to_screen(window, {0, 0});
  if (!client || !origin) return std::nullopt;
  return core::ScreenRect{origin->x, origin->y, client->width(), client->height()};
}

std::optional<core::FrameInsets> WindowStyles::window_frame_insets(std::uint64_t window) const {
  auto outer = windows_.get_window_rect(window);
  if (!outer || outer->width() <= 0 || outer->height() <= 0) return std::nullopt;
  auto client = windows_.get_client_rect(window);
  auto origin = windows_.client_to_screen(window, {0, 0});
  if (!client || !origin || client->width() <= 0 || client->height() <= 0) return std::nullopt;
  auto inset = [](std::int64_t v) { return std::max<std::int64_t>(v, 0); };
  std::int64_t left = inset(std::int64_t{origin->x} - outer->left);
  std::int64_t top = inset(std::int64_t{origin->y} - outer->top);
  std::int64_t right = inset(std::int64_t{outer->right} - (std::int64_t{origin->x} + client->width()));
  std::int64_t bottom = inset(std::int64_t{outer->bottom} - (std::int64_t{origin->y} + client->height()));
  auto thickness = windows_.dwm_get_window_attribute(window, os::kDwmwaVisibleFrameBorderThickness);
  const std::int64_t visible = thickness && static_cast<std::int32_t>(*thickness) > 0 ? *thickness : 0;
  return core::FrameInsets{core::saturate_i32(inset(left - visible)), core::saturate_i32(inset(top - visible)),
                           core::saturate_i32(inset(right - visible)), core::saturate_i32(inset(bottom - visible))};
}

bool WindowStyles::client_area_animation_on() const {
  auto value = windows_.system_parameters_info(os::kSpiGetClientAreaAnimation);
  return !value || *value != 0;
}

Done WindowStyles::set_display_affinity(std::uint64_t window, bool captured) {
  QM_TRY(check(window));
  auto set = windows_.set_window_display_affinity(window, captured ? os::kWdaNone : os::kWdaExcludeFromCapture);
  if (!set)
    return std::unexpected(
        PlatformError::win32("SetWindowDisplayAffinity", hresult_from_last_error(static_cast<std::int32_t>(set.error()))));
  return {};
}

std::expected<bool, PlatformError> WindowStyles::window_minimised(std::uint64_t window) const {
  QM_TRY(check(window));
  QM_ASSIGN_OR_RETURN(const auto style, windows_.get_window_long(window, os::kGwlStyle), [](std::uint32_t code) {
    return PlatformError::win32("IsIconic", static_cast<std::int32_t>(code));
  });
  return (static_cast<std::uint32_t>(style) & os::kWsMinimize) != 0;
}

std::uint32_t WindowStyles::window_dpi(std::uint64_t window) const {
  const std::uint32_t dpi = window != 0 && windows_.is_window(window) ? windows_.get_dpi_for_window(window) : 0;
  return dpi == 0 ? core::kUnscaledDpi : dpi;
}

bool WindowStyles::magnifier_running() const { return windows_.find_window_ex(0, 0, "MagUIClass", std::nullopt) != 0; }

std::optional<bool> WindowStyles::screen_reader_reported() const {
  auto value = windows_.system_parameters_info(os::kSpiGetScreenReader);
  if (!value) return std::nullopt;
  return *value != 0;
}

}  // namespace qm::platform

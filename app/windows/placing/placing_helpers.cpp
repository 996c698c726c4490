#include <algorithm>
#include <cmath>

#include "app/shell/shell.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_placement.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/queue/queue_window_record.h"
#include "core/placement/placing_geometry.h"
#include "core/placement/popup_size.h"
#include "core/placement/queue_placement.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/window_style.h"
#include "base/expected_macros.h"

namespace qm::app {

namespace {

using core::PlacingSession;
using core::ScreenRect;

constexpr std::uint32_t kMinWidthDip = 400;
constexpr std::uint32_t kMinHeightDip = 220;

double effective_dpi(std::uint32_t dpi) { return dpi == 0 ? core::kUnscaledDpi : dpi; }

// A placement value as the request the placement rule takes; a custom one at `position`.
PlacementRequest request_for(Placement place, const std::optional<CustomPopupPosition>& position,
                             std::optional<core::PopupDipSize> size) {
  PlacementRequest request;
  request.size = size;
  if (place == Placement::Cursor) {
    request.kind = PlacementRequest::Kind::Cursor;
  } else if (place == Placement::Custom) {
    request.kind = PlacementRequest::Kind::Custom;
    request.position = position;
  } else {
    request.placement = place == Placement::Focus ? Placement::Center : place;
  }
  return request;
}

}  // namespace

std::expected<ScreenRect, std::string> popup_rect_for_choice(const PopupRecord& popup, const AppSettings& settings,
                                                             Placement place, const core::MonitorSelection& selection,
                                                             const std::optional<CustomPopupPosition>& position,
                                                             std::optional<core::PopupDipSize> size) {
  PlacementInputs inputs = popup_placement_inputs(settings);
  inputs.monitor = selection.monitor;
  inputs.fixed_monitor = selection.fixed_monitor;
  inputs.custom_position = position;
  const Placement effective = place == Placement::Focus ? settings.popup_focus_fallback : place;
  if (!size && settings.popup_width && settings.popup_height) size = core::PopupDipSize{*settings.popup_width, *settings.popup_height};
  const core::FrameInsets insets = popup_frame_insets(popup);
  auto placed = popup_rect_for_placement(popup, inputs, request_for(effective, position, size), main_window_hwnd(popup),
                                         insets);
  if (!placed) return std::unexpected(platform_error_text(placed.error()));
  return core::without_insets(placed->rect, insets);
}

std::expected<ScreenRect, std::string> queue_rect_for_choice(const PopupRecord& popup, const AppSettings& settings,
                                                             const PlacingSession& session) {
  const core::PlacingScreen screen = placing_screen(popup);
  if (session.queue_at_popup)
    return core::queue_window_size(screen, session.queue_spot, session.popup_shown, session.rows_shown);
  if (!popup.screen) return std::unexpected(std::string("no monitor can be read"));
  // The own tile, monitor and place stand in for the popup's in the placement rule.
  PlacementInputs inputs{session.queue_monitor.monitor, session.queue_monitor.fixed_monitor,
                         session.queue_own_placement, settings.queue_own_position};
  const Placement own = session.queue_own_placement;
  const bool custom_place = own == Placement::Custom && settings.queue_own_position;
  PlacementRequest request =
      request_for(custom_place || core::is_anchor_tile(own) ? own : Placement::BottomRight, settings.queue_own_position,
                  std::nullopt);
  QM_ASSIGN_OR_RETURN(auto monitor,
                      placement_monitor(popup, inputs, request, main_window_hwnd(popup)),
                      platform_error_text);
  QM_ASSIGN_OR_RETURN(const auto popup_monitor, screen.monitor_for_rect(session.popup_shown));
  const std::int64_t popup_width = core::round_length(static_cast<double>(session.popup_shown.width) *
                                                      effective_dpi(monitor.dpi) / effective_dpi(popup_monitor.dpi));
  const std::int32_t width = core::queue_window_width(popup_width, monitor.work_area.width, monitor.dpi);
  const std::int32_t height = core::queue_full_card_height(session.rows_shown, monitor.dpi);
  return core::queue_own_rect(monitor, own, settings.queue_own_position, settings.queue_own_hold, width, height,
                              popup_frame_insets(popup));
}

std::expected<ResizedPopup, std::string> resize_step_rect(const PopupRecord& popup, const core::PlacingScreen& screen,
                                                          const PlacingSession& s, core::PopupDipSize present,
                                                          core::PopupDipSize target) {
  QM_ASSIGN_OR_RETURN(auto monitor, screen.monitor_for_rect(s.popup_shown));
  const std::uint32_t dpi = monitor.dpi;
  const ScreenRect& work = monitor.work_area;
  const bool anchored = core::is_anchor_tile(s.popup_place) && core::same_origin(s.popup_shown, s.popup_home);
  const core::FrameInsets insets = popup_frame_insets(popup);
  const auto room_dip = [&](std::int32_t px) { return core::dip_length(px, dpi); };
  // Per axis: the size kept, or the new one within the minimum and the work area, the corner held
  // as far as the work area allows.
  const auto axis = [&](std::int32_t start, std::int32_t visible, std::int32_t inset_start, std::int32_t inset_end,
                        std::uint32_t now, std::uint32_t want, std::int32_t area_start, std::int32_t area_size,
                        std::uint32_t minimum) -> std::pair<std::int64_t, std::int64_t> {
    if (want == now) return {start, visible};
    const std::uint32_t dip = std::max(minimum, std::min(want, std::max(minimum, room_dip(area_size))));
    const std::int64_t px = core::scale_dip64(dip, dpi);
    const std::int64_t window_start = std::int64_t{start} - inset_start;
    const std::int64_t window_size = px + inset_start + inset_end;
    const std::int64_t left =
        std::max<std::int64_t>(area_start, std::min(window_start, std::int64_t{area_start} + area_size - window_size));
    return {left + inset_start, px};
  };
  const auto rect_for = [&](core::PopupDipSize size) -> std::expected<ScreenRect, std::string> {
    if (anchored) return screen.popup_rect_for_choice(s.popup_place, s.popup_monitor, size);
    const auto [x, width] = axis(s.popup_shown.x, s.popup_shown.width, insets.left, insets.right, present.first,
                                 size.first, work.x, work.width, kMinWidthDip);
    const auto [y, height] = axis(s.popup_shown.y, s.popup_shown.height, insets.top, insets.bottom, present.second,
                                  size.second, work.y, work.height, kMinHeightDip);
    return core::saturated_rect(x, y, std::max<std::int64_t>(0, width), std::max<std::int64_t>(0, height));
  };
  QM_ASSIGN_OR_RETURN(auto rect, rect_for(target));
  const bool own_queue = s.queue_part && !s.queue_at_popup;
  const ScreenRect obstacle = core::grown_rect(s.queue_shown, s.gap);
  const auto clear = [&](core::PopupDipSize size) {
    auto r = rect_for(size);
    return r && !core::rects_touch(*r, obstacle);
  };
  if (!own_queue || !core::rects_touch(rect, obstacle)) return ResizedPopup{rect, target};
  // The largest size towards the target that stays clear, width first, then height.
  if (!clear(present)) {
    QM_ASSIGN_OR_RETURN(auto kept, rect_for(present));
    return ResizedPopup{kept, present};
  }
  const auto bisect = [](std::uint32_t from, std::uint32_t to, const std::function<bool(std::uint32_t)>& fits) {
    std::uint32_t lo = from, hi = to;  // `lo` fits
    if (to < from) return to;          // smaller never reaches further
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo + 1) / 2;
      if (fits(mid)) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  };
  core::PopupDipSize size = present;
  size.first = bisect(present.first, target.first, [&](std::uint32_t w) { return clear({w, present.second}); });
  size.second = bisect(present.second, target.second, [&](std::uint32_t h) { return clear({size.first, h}); });
  QM_ASSIGN_OR_RETURN(auto fitted, rect_for(size));
  return ResizedPopup{fitted, size};
}

void set_popup_max_size(PopupRecord& popup, const ScreenRect& work_area, std::uint32_t dpi) {
  const core::DipSize limits = core::popup_size_limits(work_area, dpi);
  const std::pair<std::uint32_t, std::uint32_t> wanted{static_cast<std::uint32_t>(limits.width),
                                                       static_cast<std::uint32_t>(limits.height)};
  if (popup.placing.max_size.exchange(wanted) == wanted) return;
  if (!popup.app || !popup.seams.limit_popup_size) return;
  (void)popup.app->post([&popup, wanted] {
    if (popup.seams.limit_popup_size) popup.seams.limit_popup_size({kMinWidthDip, kMinHeightDip}, wanted);
  });
}

bool commit_placing_change(PopupRecord& popup, PlacingSession& session) {
  const bool queue_own = queue_placement_own(popup);
  apply_placing_layout(popup, session, std::nullopt, false);
  if (!commit_placing(popup, session)) return false;
  emit_placing_state(popup, queue_own);
  if (popup.seams.post_notice_refresh) popup.seams.post_notice_refresh();
  return true;
}

QueueRefreshHold::QueueRefreshHold(PopupRecord& popup) : popup_(popup) {
  if (popup_.queue) ++popup_.queue->refresh_hold;
}

QueueRefreshHold::~QueueRefreshHold() {
  if (!popup_.queue) return;
  --popup_.queue->refresh_hold;
  if (popup_.seams.post_queue_window_refresh) popup_.seams.post_queue_window_refresh();
}

}  // namespace qm::app

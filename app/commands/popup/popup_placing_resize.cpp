#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/commands/popup/placing_steps.h"
#include "app/commands/popup/popup_commands.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "core/placement/popup_size.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

// base + by, held within 0 and 4294967295, then within the minimum and the monitor's limit.
std::uint32_t stepped(std::uint32_t base, std::int32_t by, std::uint32_t minimum, double limit) {
  const std::int64_t sum = std::clamp<std::int64_t>(std::int64_t{base} + by, 0, 4294967295);
  const std::uint32_t most = std::max(minimum, static_cast<std::uint32_t>(std::min(limit, 4294967295.0)));
  return std::clamp(static_cast<std::uint32_t>(sum), minimum, most);
}

}  // namespace

CommandResult popup_placing_resize(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::int32_t width_by, call.required<std::int32_t>("widthBy"));
  QM_ASSIGN_OR_RETURN(const std::int32_t height_by, call.required<std::int32_t>("heightBy"));
  QM_ASSIGN_OR_RETURN(PlacingChange change, placing_change(call, false));
  PopupRecord& popup = *change.popup;
  core::PlacingSession& s = change.session;
  const auto window = popup_hwnd(popup);
  const auto rect = window && popup.styles ? popup.styles->window_rect(*window) : std::nullopt;
  if (!rect || rect->width <= 0 || rect->height <= 0) return std::unexpected(std::string("popup window is missing"));
  // The size the last accepted step asked for, else the popup's own.
  const PlacingResizeBase last = popup.placing.resize_base.get();
  std::optional<core::PopupDipSize> base;
  if (last.valid) base = core::PopupDipSize{last.width, last.height};
  else base = popup_size_dip(popup);
  if (!base) return std::unexpected(std::string("popup window is missing"));
  QM_ASSIGN_OR_RETURN(const core::PlacingMonitor monitor, change.screen.monitor_for_rect(s.popup_shown));
  const core::DipSize limit = core::popup_size_limits(monitor.work_area, monitor.dpi);
  const core::PopupDipSize target{stepped(base->first, width_by, 400, limit.width),
                                  stepped(base->second, height_by, 220, limit.height)};
  if (target == *base) return popup_size_json(*base);
  QM_ASSIGN_OR_RETURN(const ResizedPopup resized, resize_step_rect(popup, change.screen, s, *base, target));
  if (!core::set_popup_rect(change.screen, s, resized.rect, core::parts_apart(s))) return popup_size_json(*base);
  popup.placing.resize_base.set({true, s.popup_shown, resized.size.first, resized.size.second});
  if (commit_placing_change(popup, s)) remember_popup_place(popup);
  return popup_size_json(resized.size);
}

}  // namespace qm::app

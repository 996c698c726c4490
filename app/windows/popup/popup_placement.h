#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

#include "base/platform_error.h"
#include "core/placement/dragged_window.h"
#include "core/placement/screen_geometry.h"
#include "core/settings/app_settings.h"

namespace qm::app {

struct PopupRecord;
struct PopupRequest;

// Where a window placed like the popup goes: the monitor choice, the fixed monitor, the placement
// value and the custom position (the popup's settings, or the queue window's own).
struct PlacementInputs {
  MonitorChoice monitor = MonitorChoice::ActiveWindow;
  std::optional<SavedMonitor> fixed_monitor;
  Placement placement = Placement::Center;
  std::optional<CustomPopupPosition> custom_position;
};
PlacementInputs popup_placement_inputs(const AppSettings& settings);

// A placement request: a placement value; at the cursor; a custom position (or none); or at the
// caret on the monitor it names.
struct PlacementRequest {
  enum class Kind : std::uint8_t { Plain, Cursor, Custom, NamedMonitor };
  Kind kind = Kind::Plain;
  Placement placement = Placement::Center;           // Plain
  std::optional<CustomPopupPosition> position;       // Custom
  core::MonitorContext monitor;                      // NamedMonitor, its focus_rect the caret
  // A size in DIP standing in for the settings' `popupWidth` and `popupHeight`.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
};

// A placement: the monitor, the window's rectangle, and what the queue window keeps clear of
// besides the popup (the caret of a focus placement).
struct PopupPlacement {
  core::MonitorContext monitor;
  core::ScreenRect rect;
  std::optional<core::ScreenRect> keep_clear;
};

std::expected<core::MonitorContext, PlatformError> monitor_for_choice(const PopupRecord& popup,
                                                                      const PlacementInputs& inputs,
                                                                      std::optional<std::uint64_t> window);
std::expected<core::MonitorContext, PlatformError> placement_monitor(const PopupRecord& popup,
                                                                     const PlacementInputs& inputs,
                                                                     const PlacementRequest& request,
                                                                     std::optional<std::uint64_t> window);
std::expected<PopupPlacement, PlatformError> popup_rect_for_placement(const PopupRecord& popup,
                                                                      const PlacementInputs& inputs,
                                                                      const PlacementRequest& request,
                                                                      std::optional<std::uint64_t> window,
                                                                      const core::FrameInsets& borders);

// The placement settings as a request, placed on the monitor they choose; `anchor` is the window
// whose caret a focus placement follows and whose monitor "activeWindow" means.
std::expected<PopupPlacement, PlatformError> popup_place_from_settings(const PopupRecord& popup,
                                                                       std::optional<std::uint64_t> anchor);
// A tray or cursor request: the corner of the work area (without the taskbar) nearest the tray
// icon's centre or the cursor, 8 pixels from its edges.
std::expected<PopupPlacement, PlatformError> popup_place_near_anchor(const PopupRecord& popup,
                                                                     const PopupRequest& request);

}  // namespace qm::app

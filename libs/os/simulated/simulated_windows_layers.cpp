#include "os/simulated/simulated_windows.h"
#include "os/simulated/simulated_windows_core.h"
#include "os/system_errors.h"
#include "os/window_constants.h"

namespace qm::os {

std::expected<LayeredAttributes, std::uint32_t> SimulatedWindows::get_layered_window_attributes(Hwnd window) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  // Only what SetLayeredWindowAttributes gave is kept; a window never given it answers as the
  // system does for one drawn with UpdateLayeredWindow.
  if (!(w->ex_style & kWsExLayered) || !w->alpha) return std::unexpected(kErrorInvalidParameter);
  return LayeredAttributes{0, *w->alpha, kLwaAlpha};
}

std::expected<Rect, std::int32_t> SimulatedWindows::dwm_get_extended_frame_bounds(Hwnd window) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kEHandle);
  return w->rect;
}

std::uint64_t SimulatedWindows::create_rect_rgn(std::int32_t left, std::int32_t top, std::int32_t right,
                                                std::int32_t bottom) {
  return create_round_rect_rgn(left, top, right, bottom, 0, 0);
}

int SimulatedWindows::combine_rgn(std::uint64_t dest, std::uint64_t source1, std::uint64_t source2, int mode) {
  std::lock_guard lock(core_->mutex);
  auto& regions = core_->loose_regions;
  const auto to = regions.find(dest);
  const auto from = regions.find(source1);
  const auto taken = regions.find(source2);
  if (mode != kRgnDiff || to == regions.end() || from == regions.end() || taken == regions.end()) return kRegionError;
  WindowRegion result = from->second;
  const Rect& hole = taken->second.rect;
  if (hole.width() > 0 && hole.height() > 0) result.holes.push_back(hole);
  to->second = std::move(result);
  if (to->second.rect.width() <= 0 || to->second.rect.height() <= 0) return kNullRegion;
  return to->second.holes.empty() ? kSimpleRegion : kComplexRegion;
}

}  // namespace qm::os

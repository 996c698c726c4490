#include "platform/icons/icon_handles.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "core/pictures/square_icon.h"
#include "os/icons.h"
#include "os/windows.h"

namespace qm::platform {

namespace {

constexpr std::size_t kRecentColourPairs = 2;

PlatformError call_failed(std::string call, std::uint32_t error) {
  return PlatformError::win32(std::move(call), hresult_from_last_error(static_cast<std::int32_t>(error)));
}

// The failure of one named call, for QM_TRY.
auto failed_call(std::string call) {
  return [call = std::move(call)](std::uint32_t error) { return call_failed(call, error); };
}

std::uint32_t colour_of(MarkColours colours, std::size_t first) {
  return colours.bytes[first] | (colours.bytes[first + 1] << 8) | (colours.bytes[first + 2] << 16);
}

}  // namespace

std::expected<IconHandle, PlatformError> make_hicon(os::Icons& icons, std::uint32_t size,
                                                    std::span<const std::uint8_t> rgba) {
  const std::size_t pixels = rgba.size() / 4;
  if (size == 0 || rgba.size() % 4 != 0 || pixels != std::size_t{size} * size)
    return std::unexpected(PlatformError::other(fmt::format("{} pixels do not fill a {}x{} icon", pixels, size, size)));
  QM_TRY(icons.create_dib_section(size), failed_call("CreateDIBSection"));
  os::IconBitmaps bitmaps;
  bitmaps.size = size;
  bitmaps.colour.resize(pixels);
  const std::size_t row = 2 * ((size + 15) / 16);
  bitmaps.mask.assign(row * size, 0);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = &rgba[4 * i];
    bitmaps.colour[i] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    if (p[3] != 0) continue;
    const std::size_t x = i % size, y = i / size;
    bitmaps.mask[y * row + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  if (!icons.create_bitmap(size)) return std::unexpected(PlatformError::other("CreateBitmap returned no mask"));
  QM_ASSIGN_OR_RETURN(const IconHandle icon, icons.create_icon_indirect(bitmaps), failed_call("CreateIconIndirect"));
  return icon;
}

std::expected<IconHandle, PlatformError> IconHandles::load_app_icon_resource(std::uint32_t size) {
  std::lock_guard lock(resource_mutex_);
  if (auto it = resource_icons_.find(size); it != resource_icons_.end()) return it->second;
  QM_ASSIGN_OR_RETURN(const IconHandle icon, icons_.load_image(os::kAppIconResource, size), failed_call("LoadImageW"));
  resource_icons_.emplace(size, icon);
  return icon;
}

bool IconHandles::shown_by_a_window(IconHandle icon) const {
  for (os::Hwnd window : windows_.enum_windows()) {
    if (icons_.get_window_icon(window, os::kIconSmall) == icon || icons_.get_window_icon(window, os::kIconBig) == icon)
      return true;
  }
  return false;
}

void IconHandles::destroy_unshown() {
  std::erase_if(retired_, [this](IconHandle icon) {
    if (shown_by_a_window(icon)) return false;
    icons_.destroy_icon(icon);  // a failure leaves nothing to do
    return true;
  });
}

std::expected<IconHandle, PlatformError> IconHandles::mark_icon(std::int32_t size, MarkColours colours) {
  std::lock_guard lock(mark_mutex_);
  std::erase(recent_, colours);
  recent_.push_back(colours);
  while (recent_.size() > kRecentColourPairs) {
    const MarkColours oldest = recent_.front();
    recent_.erase(recent_.begin());
    for (auto it = mark_icons_.begin(); it != mark_icons_.end();) {
      if (it->first.second != oldest) {
        ++it;
        continue;
      }
      retired_.push_back(it->second);
      it = mark_icons_.erase(it);
    }
  }
  destroy_unshown();
  if (auto it = mark_icons_.find({size, colours}); it != mark_icons_.end()) return it->second;
  if (size <= 0) return std::unexpected(PlatformError::other(fmt::format("0 pixels do not fill a {}x{} icon", size, size)));
  const auto side = static_cast<std::uint32_t>(size);
  const auto drawn = draw_square_icon(side, colour_of(colours, 0), colour_of(colours, 3));
  std::vector<std::uint8_t> rgba(drawn.size() * 4);
  for (std::size_t i = 0; i < drawn.size(); ++i)
    for (std::size_t b = 0; b < 4; ++b) rgba[4 * i + b] = static_cast<std::uint8_t>(drawn[i] >> (8 * b));
  auto icon = make_hicon(icons_, side, rgba);
  if (!icon) return icon;
  mark_icons_.emplace(std::pair{size, colours}, *icon);
  return *icon;
}

std::size_t IconHandles::retired_icons() const {
  std::lock_guard lock(mark_mutex_);
  return retired_.size();
}

}  // namespace qm::platform

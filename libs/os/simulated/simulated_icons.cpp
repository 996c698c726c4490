#include "os/simulated/simulated_icons.h"

#include <algorithm>
#include <utility>

#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "base/expected_macros.h"

namespace qm::os {

std::expected<void, std::uint32_t> SimulatedIcons::fails(Call call) const {
  if (auto it = failures_.find(call); it != failures_.end()) return std::unexpected(it->second);
  return {};
}

Hicon SimulatedIcons::add(IconBitmaps bitmaps) {
  const Hicon icon = next_;
  next_ += 4;
  icons_.emplace(icon, Icon{std::move(bitmaps), false, false, std::nullopt});
  return icon;
}

std::expected<void, std::uint32_t> SimulatedIcons::create_dib_section(std::uint32_t size) {
  std::lock_guard lock(mutex_);
  if (size == 0) return std::unexpected(kErrorInvalidParameter);
  return fails(Call::kCreateDibSection);
}

std::expected<void, std::uint32_t> SimulatedIcons::create_bitmap(std::uint32_t size) {
  std::lock_guard lock(mutex_);
  if (size == 0) return std::unexpected(kErrorInvalidParameter);
  return fails(Call::kCreateBitmap);
}

std::expected<Hicon, std::uint32_t> SimulatedIcons::create_icon_indirect(const IconBitmaps& bitmaps) {
  std::lock_guard lock(mutex_);
  QM_TRY(fails(Call::kCreateIconIndirect));
  const std::size_t row = 2 * ((bitmaps.size + 15) / 16);
  if (bitmaps.size == 0 || bitmaps.colour.size() != std::size_t{bitmaps.size} * bitmaps.size ||
      bitmaps.mask.size() != row * bitmaps.size)
    return std::unexpected(kErrorInvalidParameter);
  return add(bitmaps);
}

std::expected<Hicon, std::uint32_t> SimulatedIcons::load_image(std::uint32_t resource, std::uint32_t size) {
  std::lock_guard lock(mutex_);
  QM_TRY(fails(Call::kLoadImage));
  if (resource != kAppIconResource) return std::unexpected(kErrorResourceTypeNotFound);
  const std::size_t row = 2 * ((size + 15) / 16);
  const Hicon made = add(IconBitmaps{size, std::vector<std::uint32_t>(std::size_t{size} * size, 0xFF2060C0u),
                                     std::vector<std::uint8_t>(row * size, 0)});
  icons_.at(made).resource = true;
  return made;
}

bool SimulatedIcons::destroy_icon(Hicon icon) {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(icon);
  if (it == icons_.end() || it->second.destroyed) return false;
  it->second.destroyed = true;
  return true;
}

Hicon SimulatedIcons::set_window_icon(Hwnd window, std::uint32_t kind, Hicon icon) {
  if (!windows_.is_window(window)) return 0;
  Hicon previous = 0;
  std::function<void(Hwnd)> watch;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(shown_[{window, kind}], icon);
    watch = icon_watch_;
  }
  if (watch) watch(window);
  return previous;
}

bool SimulatedIcons::from_resource(Hicon icon) const {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(icon);
  return it != icons_.end() && it->second.resource;
}

void SimulatedIcons::watch_window_icons(std::function<void(Hwnd)> changed) {
  std::lock_guard lock(mutex_);
  icon_watch_ = std::move(changed);
}

Hicon SimulatedIcons::get_window_icon(Hwnd window, std::uint32_t kind) const {
  if (!windows_.is_window(window)) return 0;
  std::lock_guard lock(mutex_);
  auto it = shown_.find({window, kind});
  return it == shown_.end() ? 0 : it->second;
}

void SimulatedIcons::set_failure(Call call, std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  if (error) failures_[call] = *error;
  else failures_.erase(call);
}

std::size_t SimulatedIcons::live_icons() const {
  std::lock_guard lock(mutex_);
  std::size_t live = 0;
  for (const auto& [handle, icon] : icons_) live += icon.destroyed ? 0 : 1;
  return live;
}

std::optional<IconBitmaps> SimulatedIcons::bitmaps(Hicon icon) const {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(icon);
  if (it == icons_.end() || it->second.destroyed) return std::nullopt;
  return it->second.bitmaps;
}

ProgramIcon SimulatedIcons::generic_file_icon() {
  ProgramIcon icon;
  icon.bgra.resize(32 * 32 * 4);
  for (std::size_t i = 0; i < 32 * 32; ++i) {
    icon.bgra[i * 4] = 0xE0;      // a pale page
    icon.bgra[i * 4 + 1] = 0xE0;
    icon.bgra[i * 4 + 2] = 0xE0;
    icon.bgra[i * 4 + 3] = 0xFF;
  }
  icon.mask_size = BitmapSize{32, 32};
  icon.mask_bgra.assign(32 * 32 * 4, 0);
  return icon;
}

Hicon SimulatedIcons::add_program_icon(ProgramIcon program) {
  std::lock_guard lock(mutex_);
  const Hicon icon = add(IconBitmaps{});
  icons_[icon].program = std::move(program);
  return icon;
}

Hicon SimulatedIcons::extract_icon_ex(std::string_view path, int index) {
  auto file = files_.program_file(path);
  if (index != 0 || !file || !file->icon) return 0;
  return add_program_icon(std::move(*file->icon));
}

Hicon SimulatedIcons::sh_get_file_info_icon(std::string_view path) {
  {
    std::lock_guard lock(mutex_);
    ++file_icon_requests_;
  }
  if (!files_.exists(path)) return 0;
  auto file = files_.program_file(path);
  return add_program_icon(file && file->icon ? std::move(*file->icon) : generic_file_icon());
}

Hbitmap SimulatedIcons::add_bitmap_locked(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bgra) {
  const Hbitmap bitmap = next_bitmap_;
  next_bitmap_ += 4;
  bitmaps_.emplace(bitmap, Bitmap{width, height, std::move(bgra)});
  return bitmap;
}

Hbitmap SimulatedIcons::add_bitmap(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bgra) {
  std::lock_guard lock(mutex_);
  return add_bitmap_locked(width, height, std::move(bgra));
}

std::expected<IconInfo, std::uint32_t> SimulatedIcons::get_icon_info(Hicon handle) {
  std::lock_guard lock(mutex_);
  QM_TRY(fails(Call::kGetIconInfo));
  auto it = icons_.find(handle);
  if (it == icons_.end() || it->second.destroyed) return std::unexpected(kErrorInvalidParameter);
  const Icon& icon = it->second;
  IconInfo info;
  if (icon.program) {
    const ProgramIcon& program = *icon.program;
    info.colour = add_bitmap_locked(program.width, program.height, program.bgra);
    if (program.mask_size)
      info.mask = add_bitmap_locked(static_cast<std::uint32_t>(program.mask_size->width),
                                    static_cast<std::uint32_t>(program.mask_size->height), program.mask_bgra);
    return info;
  }
  // An icon made from bitmaps: the colour pixels as they were given, the 1-bit mask widened.
  const std::uint32_t size = icon.bitmaps.size;
  std::vector<std::uint8_t> colour(std::size_t{size} * size * 4);
  std::vector<std::uint8_t> mask(std::size_t{size} * size * 4);
  const std::size_t row = 2 * ((size + 15) / 16);
  for (std::size_t y = 0; y < size; ++y) {
    for (std::size_t x = 0; x < size; ++x) {
      const std::uint32_t pixel = icon.bitmaps.colour[y * size + x];
      for (int b = 0; b < 4; ++b) colour[(y * size + x) * 4 + b] = static_cast<std::uint8_t>(pixel >> (8 * b));
      const bool transparent = (icon.bitmaps.mask[y * row + x / 8] >> (7 - x % 8)) & 1;
      for (int b = 0; b < 3; ++b) mask[(y * size + x) * 4 + b] = transparent ? 0xFF : 0;
    }
  }
  info.colour = add_bitmap_locked(size, size, std::move(colour));
  info.mask = add_bitmap_locked(size, size, std::move(mask));
  return info;
}

Hdc SimulatedIcons::create_compatible_dc() {
  std::lock_guard lock(mutex_);
  if (!fails(Call::kCreateCompatibleDc)) return 0;
  const Hdc dc = next_dc_++;
  dcs_.insert(dc);
  return dc;
}

bool SimulatedIcons::delete_dc(Hdc dc) {
  std::lock_guard lock(mutex_);
  return dcs_.erase(dc) == 1;
}

std::optional<BitmapSize> SimulatedIcons::get_object_bitmap(Hbitmap handle) {
  std::lock_guard lock(mutex_);
  auto it = bitmaps_.find(handle);
  if (it == bitmaps_.end()) return std::nullopt;
  return BitmapSize{static_cast<std::int32_t>(it->second.width), static_cast<std::int32_t>(it->second.height)};
}

std::uint32_t SimulatedIcons::get_di_bits(Hdc dc, Hbitmap handle, std::uint32_t lines, std::uint32_t width,
                                          std::span<std::uint8_t> pixels) {
  std::lock_guard lock(mutex_);
  auto it = bitmaps_.find(handle);
  if (!dcs_.contains(dc) || it == bitmaps_.end() || !fails(Call::kGetDiBits)) return 0;
  const Bitmap& bitmap = it->second;
  if (width != bitmap.width || pixels.size() < std::size_t{lines} * width * 4) return 0;
  const std::uint32_t copied = std::min(lines, bitmap.height);
  const std::size_t bytes = std::min(std::size_t{copied} * width * 4, bitmap.bgra.size());
  std::copy_n(bitmap.bgra.begin(), bytes, pixels.begin());
  return static_cast<std::uint32_t>(bytes / (std::size_t{width} * 4));
}

bool SimulatedIcons::delete_object(Hbitmap handle) {
  std::lock_guard lock(mutex_);
  return bitmaps_.erase(handle) == 1;
}

std::size_t SimulatedIcons::live_bitmaps() const {
  std::lock_guard lock(mutex_);
  return bitmaps_.size();
}

std::size_t SimulatedIcons::live_dcs() const {
  std::lock_guard lock(mutex_);
  return dcs_.size();
}

std::size_t SimulatedIcons::file_icon_requests() const {
  std::lock_guard lock(mutex_);
  return file_icon_requests_;
}

std::size_t SimulatedIcons::windows_showing_destroyed_icons() const {
  std::map<std::pair<Hwnd, std::uint32_t>, Hicon> shown;
  {
    std::lock_guard lock(mutex_);
    shown = shown_;
  }
  std::size_t broken = 0;
  for (const auto& [slot, icon] : shown) {
    if (!windows_.is_window(slot.first)) continue;
    std::lock_guard lock(mutex_);
    auto it = icons_.find(icon);
    if (it != icons_.end() && it->second.destroyed) ++broken;
  }
  return broken;
}

}  // namespace qm::os

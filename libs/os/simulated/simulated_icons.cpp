#include "os/simulated/simulated_icons.h"

#include <utility>

#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"

namespace qm::os {

std::expected<void, std::uint32_t> SimulatedIcons::fails(Call call) const {
  if (auto it = failures_.find(call); it != failures_.end()) return std::unexpected(it->second);
  return {};
}

Hicon SimulatedIcons::add(IconBitmaps bitmaps) {
  const Hicon icon = next_;
  next_ += 4;
  icons_.emplace(icon, Icon{std::move(bitmaps), false});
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
  if (auto failed = fails(Call::kCreateIconIndirect); !failed) return std::unexpected(failed.error());
  const std::size_t row = 2 * ((bitmaps.size + 15) / 16);
  if (bitmaps.size == 0 || bitmaps.colour.size() != std::size_t{bitmaps.size} * bitmaps.size ||
      bitmaps.mask.size() != row * bitmaps.size)
    return std::unexpected(kErrorInvalidParameter);
  return add(bitmaps);
}

std::expected<Hicon, std::uint32_t> SimulatedIcons::load_image(std::uint32_t resource, std::uint32_t size) {
  std::lock_guard lock(mutex_);
  if (auto failed = fails(Call::kLoadImage); !failed) return std::unexpected(failed.error());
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

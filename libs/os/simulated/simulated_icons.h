#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "os/icons.h"

namespace qm::os {

class SimulatedWindows;

// Icon objects of the simulated desktop. A window that shows a destroyed icon is what a user
// would see as a broken icon: tests ask for it with windows_showing_destroyed_icons().
class SimulatedIcons final : public Icons {
 public:
  explicit SimulatedIcons(SimulatedWindows& windows) : windows_(windows) {}

  std::expected<void, std::uint32_t> create_dib_section(std::uint32_t size) override;
  std::expected<void, std::uint32_t> create_bitmap(std::uint32_t size) override;
  std::expected<Hicon, std::uint32_t> create_icon_indirect(const IconBitmaps& bitmaps) override;
  std::expected<Hicon, std::uint32_t> load_image(std::uint32_t resource, std::uint32_t size) override;
  bool destroy_icon(Hicon icon) override;
  Hicon set_window_icon(Hwnd window, std::uint32_t kind, Hicon icon) override;
  Hicon get_window_icon(Hwnd window, std::uint32_t kind) const override;

  enum class Call { kCreateDibSection, kCreateBitmap, kCreateIconIndirect, kLoadImage };
  void set_failure(Call call, std::optional<std::uint32_t> error);

  // The icons made and not destroyed, and the bitmaps of one; whether it is the executable's own
  // (LoadImageW) rather than drawn by the program.
  std::size_t live_icons() const;
  std::optional<IconBitmaps> bitmaps(Hicon icon) const;
  bool from_resource(Hicon icon) const;
  // Called after each WM_SETICON on a window, on the calling thread, outside the facility's lock:
  // a window shell shows the desktop window's icons on its own. Empty removes the watch.
  void watch_window_icons(std::function<void(Hwnd)> changed);
  std::size_t windows_showing_destroyed_icons() const;

 private:
  struct Icon {
    IconBitmaps bitmaps;
    bool destroyed = false;
    bool resource = false;
  };
  std::expected<void, std::uint32_t> fails(Call call) const;
  Hicon add(IconBitmaps bitmaps);

  SimulatedWindows& windows_;
  mutable std::mutex mutex_;
  std::map<Hicon, Icon> icons_;
  std::map<std::pair<Hwnd, std::uint32_t>, Hicon> shown_;
  std::map<Call, std::uint32_t> failures_;
  std::function<void(Hwnd)> icon_watch_;
  Hicon next_ = 0x6004;
};

}  // namespace qm::os

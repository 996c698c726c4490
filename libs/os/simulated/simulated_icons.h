#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "os/icons.h"
#include "os/simulated/simulated_files.h"

namespace qm::os {

class SimulatedWindows;

// Icon objects of the simulated desktop. A window that shows a destroyed icon is what a user
// would see as a broken icon: tests ask for it with windows_showing_destroyed_icons().
class SimulatedIcons final : public Icons {
 public:
  SimulatedIcons(SimulatedWindows& windows, SimulatedFiles& files) : windows_(windows), files_(files) {}

  std::expected<void, std::uint32_t> create_dib_section(std::uint32_t size) override;
  std::expected<void, std::uint32_t> create_bitmap(std::uint32_t size) override;
  std::expected<Hicon, std::uint32_t> create_icon_indirect(const IconBitmaps& bitmaps) override;
  std::expected<Hicon, std::uint32_t> load_image(std::uint32_t resource, std::uint32_t size) override;
  bool destroy_icon(Hicon icon) override;
  Hicon set_window_icon(Hwnd window, std::uint32_t kind, Hicon icon) override;
  Hicon get_window_icon(Hwnd window, std::uint32_t kind) const override;
  Hicon extract_icon_ex(std::string_view path, int index) override;
  Hicon sh_get_file_info_icon(std::string_view path) override;
  std::expected<IconInfo, std::uint32_t> get_icon_info(Hicon icon) override;
  Hdc create_compatible_dc() override;
  bool delete_dc(Hdc dc) override;
  std::optional<BitmapSize> get_object_bitmap(Hbitmap bitmap) override;
  std::uint32_t get_di_bits(Hdc dc, Hbitmap bitmap, std::uint32_t lines, std::uint32_t width,
                            std::span<std::uint8_t> pixels) override;
  bool delete_object(Hbitmap bitmap) override;

  // A GDI bitmap of these pixels (blue, green, red, alpha; top row first), as the shell makes
  // for a thumbnail.
  Hbitmap add_bitmap(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bgra);

  enum class Call { kCreateDibSection, kCreateBitmap, kCreateIconIndirect, kLoadImage, kGetIconInfo,
                    kCreateCompatibleDc, kGetDiBits };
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
  // Bitmaps and device contexts made and not deleted; the shell's icon requests so far.
  std::size_t live_bitmaps() const;
  std::size_t live_dcs() const;
  std::size_t file_icon_requests() const;
  // The generic icon the shell shows for a file without one of its own: 32 x 32, with alpha.
  static ProgramIcon generic_file_icon();

 private:
  struct Icon {
    IconBitmaps bitmaps;
    bool destroyed = false;
    bool resource = false;
    std::optional<ProgramIcon> program;  // an icon taken from a file
  };
  struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bgra;
  };
  std::expected<void, std::uint32_t> fails(Call call) const;
  Hicon add(IconBitmaps bitmaps);

  Hicon add_program_icon(ProgramIcon icon);
  Hbitmap add_bitmap_locked(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bgra);

  SimulatedWindows& windows_;
  SimulatedFiles& files_;
  mutable std::mutex mutex_;
  std::map<Hbitmap, Bitmap> bitmaps_;
  std::set<Hdc> dcs_;
  Hbitmap next_bitmap_ = 0x5005;
  Hdc next_dc_ = 0x1d00;
  std::size_t file_icon_requests_ = 0;
  std::map<Hicon, Icon> icons_;
  std::map<std::pair<Hwnd, std::uint32_t>, Hicon> shown_;
  std::map<Call, std::uint32_t> failures_;
  std::function<void(Hwnd)> icon_watch_;
  Hicon next_ = 0x6004;
};

}  // namespace qm::os

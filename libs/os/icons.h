#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "os/geometry.h"

namespace qm::os {

// An icon handle; 0 is none.
using Hicon = std::uint64_t;
// GDI bitmap and device-context handles; 0 is none.
using Hbitmap = std::uint64_t;
using Hdc = std::uint64_t;

// GetIconInfo: the icon's colour and mask bitmaps, which the caller deletes (0 when absent).
struct IconInfo {
  Hbitmap colour = 0;
  Hbitmap mask = 0;
};

// GetObjectW of a bitmap (BITMAP's bmWidth and bmHeight).
struct BitmapSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The icon resource the program's executable carries.
inline constexpr std::uint32_t kAppIconResource = 32512;
// WM_SETICON's kinds.
inline constexpr std::uint32_t kIconSmall = 0;
inline constexpr std::uint32_t kIconBig = 1;

// What CreateIconIndirect is given, as the two bitmaps hold it: the colour pixels top-down, each
// alpha << 24 | red << 16 | green << 8 | blue, and the 1-bit mask whose rows are padded to whole
// 16-bit words (a set bit is transparent).
struct IconBitmaps {
  std::uint32_t size = 0;
  std::vector<std::uint32_t> colour;
  std::vector<std::uint8_t> mask;
};

// Icon objects of the window manager and the icons windows show. Failures answer the Win32
// error code the system would leave as the thread's last error.
class Icons {
 public:
  virtual ~Icons() = default;
  // CreateDIBSection and CreateBitmap, folded into one call each; their failures name the call.
  virtual std::expected<void, std::uint32_t> create_dib_section(std::uint32_t size) = 0;
  virtual std::expected<void, std::uint32_t> create_bitmap(std::uint32_t size) = 0;
  virtual std::expected<Hicon, std::uint32_t> create_icon_indirect(const IconBitmaps& bitmaps) = 0;
  // LoadImageW of one of the executable's icon resources at a size.
  virtual std::expected<Hicon, std::uint32_t> load_image(std::uint32_t resource, std::uint32_t size) = 0;
  virtual bool destroy_icon(Hicon icon) = 0;
  // WM_SETICON / WM_GETICON: a window's small or big icon. Setting answers the previous one.
  virtual Hicon set_window_icon(Hwnd window, std::uint32_t kind, Hicon icon) = 0;
  virtual Hicon get_window_icon(Hwnd window, std::uint32_t kind) const = 0;

  // ExtractIconExW(path, index, &large, nullptr, 1): a file's large icon; 0 when it has none.
  virtual Hicon extract_icon_ex(std::string_view path, int index) = 0;
  // SHGetFileInfoW(SHGFI_ICON): the icon Explorer shows for a file, its own or its type's; 0 when
  // the path names no file.
  virtual Hicon sh_get_file_info_icon(std::string_view path) = 0;
  virtual std::expected<IconInfo, std::uint32_t> get_icon_info(Hicon icon) = 0;
  // CreateCompatibleDC(nullptr) (0 on failure) and DeleteDC.
  virtual Hdc create_compatible_dc() = 0;
  virtual bool delete_dc(Hdc dc) = 0;
  // GetObjectW(bitmap, sizeof(BITMAP)); none on failure.
  virtual std::optional<BitmapSize> get_object_bitmap(Hbitmap bitmap) = 0;
  // GetDIBits of rows 0 to `lines` as a 32-bit top-down DIB of `width` pixels a row, each pixel
  // blue, green, red, alpha: the scan lines copied (0 on failure).
  virtual std::uint32_t get_di_bits(Hdc dc, Hbitmap bitmap, std::uint32_t lines, std::uint32_t width,
                                    std::span<std::uint8_t> pixels) = 0;
  // DeleteObject of a bitmap.
  virtual bool delete_object(Hbitmap bitmap) = 0;
};

}  // namespace qm::os

#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "os/geometry.h"

namespace qm::os {

// An icon handle; 0 is none.
using Hicon = std::uint64_t;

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
};

}  // namespace qm::os

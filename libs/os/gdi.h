#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "os/geometry.h"

namespace qm::os {

// Device contexts and drawing objects; 0 is none.
using Hdc = std::uint64_t;
using Hgdiobj = std::uint64_t;

// BitBlt's raster operations.
inline constexpr std::uint32_t kSrcCopy = 0x00CC0020;
inline constexpr std::uint32_t kCaptureBlt = 0x40000000;
// DrawTextW's formats and SetBkMode's modes.
inline constexpr std::uint32_t kDtLeft = 0x0000;
inline constexpr std::uint32_t kDtVCenter = 0x0004;
inline constexpr std::uint32_t kDtSingleLine = 0x0020;
inline constexpr int kBkTransparent = 1;
// CreateFontW's weights, character set and quality.
inline constexpr std::int32_t kFwSemiBold = 600;
inline constexpr std::uint32_t kDefaultCharset = 1;
inline constexpr std::uint32_t kClearTypeQuality = 5;

// CreateDIBSection of a 32-bit top-down BI_RGB bitmap: the bitmap and its pixels, each 0x00RRGGBB,
// rows of `width` pixels. The pixels live as long as the bitmap.
struct DibSection {
  Hgdiobj bitmap = 0;
  std::uint32_t* bits = nullptr;
};

// What CreateFontW is given of a font (the rest stays at its default).
struct FontRequest {
  std::int32_t height = 0;  // negative: a character height
  std::int32_t weight = 0;
  std::uint32_t charset = kDefaultCharset;
  std::uint32_t quality = kClearTypeQuality;
  std::string face;
};

// BeginPaint's answer: the window's device context for the paint and the rectangle to paint.
struct PaintInfo {
  Hdc dc = 0;
  Rect paint;
};

// UpdateLayeredWindow of a per-pixel-alpha bitmap: the window moves to `position`, takes the
// size, and shows the `width` x `height` pixels of the bitmap selected in `source` from
// `source_point` (premultiplied 0xAARRGGBB with AC_SRC_ALPHA and ULW_ALPHA).
struct LayeredUpdate {
  Point position;
  std::int32_t width = 0, height = 0;
  Hdc source = 0;
  Point source_point;
  std::uint32_t colour_key = 0;
  std::uint8_t blend_op = 0;         // AC_SRC_OVER
  std::uint8_t constant_alpha = 255;
  std::uint8_t alpha_format = 0;     // AC_SRC_ALPHA
  std::uint32_t flags = 0;           // ULW_ALPHA
};

// The window manager's drawing (GDI): device contexts of the screen, of windows and in memory,
// bitmaps, fonts, copies between them, and painting a window's update region. Failures answer
// the Win32 error code the system would leave as the thread's last error; calls the system
// answers with a bare result answer it bare.
class Gdi {
 public:
  virtual ~Gdi() = default;
  // GetDC: the window's client area, or with no window the whole virtual screen (its origin at
  // the virtual screen's top-left corner).
  virtual std::expected<Hdc, std::uint32_t> get_dc(Hwnd window) = 0;
  virtual bool release_dc(Hwnd window, Hdc dc) = 0;
  virtual std::expected<Hdc, std::uint32_t> create_compatible_dc(Hdc dc) = 0;
  virtual bool delete_dc(Hdc dc) = 0;
  virtual std::expected<DibSection, std::uint32_t> create_dib_section(Hdc dc, std::int32_t width,
                                                                      std::int32_t height) = 0;
  virtual std::expected<Hgdiobj, std::uint32_t> create_compatible_bitmap(Hdc dc, std::int32_t width,
                                                                         std::int32_t height) = 0;
  virtual std::expected<Hgdiobj, std::uint32_t> create_font(const FontRequest& font) = 0;
  // SelectObject: the object of that kind it replaced, 0 when it fails.
  virtual Hgdiobj select_object(Hdc dc, Hgdiobj object) = 0;
  // DeleteObject; false for an object still selected into a context.
  virtual bool delete_object(Hgdiobj object) = 0;
  virtual std::expected<void, std::uint32_t> bit_blt(Hdc dest, std::int32_t x, std::int32_t y, std::int32_t width,
                                                     std::int32_t height, Hdc source, std::int32_t source_x,
                                                     std::int32_t source_y, std::uint32_t rop) = 0;
  virtual bool gdi_flush() = 0;
  // SetDIBitsToDevice of top-down 32-bit rows (`width` x `height`, 0x00RRGGBB): the rows set.
  virtual int set_di_bits_to_device(Hdc dc, std::int32_t x, std::int32_t y, std::int32_t width,
                                    std::int32_t height, std::span<const std::uint32_t> pixels) = 0;
  // SetTextColor (a COLORREF, 0x00BBGGRR) and SetBkMode.
  virtual void set_text_color(Hdc dc, std::uint32_t colour) = 0;
  virtual void set_bk_mode(Hdc dc, int mode) = 0;
  // DrawTextW of UTF-8 text in the selected font: the text's height, 0 when it fails.
  virtual int draw_text(Hdc dc, std::string_view text, const Rect& rect, std::uint32_t format) = 0;
  // InvalidateRect (none: the whole client area) and UpdateWindow, BeginPaint and EndPaint.
  virtual bool invalidate_rect(Hwnd window, const Rect* rect, bool erase) = 0;
  virtual bool update_window(Hwnd window) = 0;
  virtual std::expected<PaintInfo, std::uint32_t> begin_paint(Hwnd window) = 0;
  virtual void end_paint(Hwnd window, const PaintInfo& paint) = 0;
  // Fails for a window that is not layered and for a source with no bitmap.
  virtual std::expected<void, std::uint32_t> update_layered_window(Hwnd window, const LayeredUpdate& update) = 0;
};

}  // namespace qm::os

#pragma once

// The libpng reading set-up shared by the picture decoder and the dimension reader. Internal to
// this folder: it brings libpng's header along.

#include <cstddef>

#include <png.h>

#include "base/bytes.h"

namespace qm::png_detail {

// One libpng read structure with its info structure. libpng reports errors by longjmp to the
// jump buffer; callers set it (setjmp) in a function that holds no objects with destructors.
// Warnings are dropped: they describe damage the reader has already worked around.
// The library's error callback jumps back to the caller's setjmp; warnings are ignored.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message);
void on_png_warning(png_structp png, png_const_charp message);

class PngReader {
 public:
  PngReader();
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool ok() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

  // Reads from `bytes` (which must outlive the reader) by png_read_* calls; running out of bytes
  // is a read error.
  void read_from(ByteView bytes);
  // How many of those bytes libpng has not asked for yet.
  std::size_t bytes_left() const { return source_.bytes.size() - source_.offset; }

 private:
  struct Source {
    ByteView bytes;
    std::size_t offset = 0;
  };
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  Source source_;
};

// PNG allows sides up to 2^31 - 1; the program's own pixel limit is applied by the caller, so the
// reader's smaller built-in limits must not refuse a header first.
inline constexpr png_uint_32 kLargestPngSide = 0x7fffffff;

}  // namespace qm::png_detail

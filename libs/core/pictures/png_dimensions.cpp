#include "core/pictures/png_dimensions.h"

#include "core/pictures/png_reader.h"

namespace qm {
namespace {

using png_detail::PngReader;

// Feeds the bytes to libpng's incremental reader, which reads chunk by chunk as far as the bytes
// go and calls back when it reaches the image data. Running out of bytes is not an error there,
// so a cut-off file keeps the header it has. Holds no objects with destructors (longjmp).
bool read_up_to_image_data(const PngReader& reader, ByteView png) {
  if (setjmp(png_jmpbuf(reader.png()))) return false;
  png_set_progressive_read_fn(
      reader.png(), nullptr,
      // Everything before the image data has been read: stop there.
      [](png_structp png, png_infop) { png_process_data_pause(png, 0); }, nullptr, nullptr);
  png_process_data(reader.png(), reader.info(), const_cast<png_bytep>(png.data()), png.size());
  return true;
}

}  // namespace

std::optional<PictureSize> png_dimensions(ByteView png) {
  PngReader reader;
  if (!reader.ok() || png.empty()) return std::nullopt;
  if (!read_up_to_image_data(reader, png)) return std::nullopt;
  const png_uint_32 width = png_get_image_width(reader.png(), reader.info());
  const png_uint_32 height = png_get_image_height(reader.png(), reader.info());
  // libpng refuses a header with a zero side, so zero means no header was read.
  if (width == 0 || height == 0) return std::nullopt;
  return PictureSize{width, height};
}

}  // namespace qm

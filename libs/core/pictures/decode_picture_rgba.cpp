#include "core/pictures/decode_picture_rgba.h"

#include <cstdint>
#include <vector>

#include "core/pictures/png_reader.h"

namespace qm {
namespace {

using png_detail::PngReader;

// Deflate gives at most 258 bytes for a match of 2 bits (its shortest length and distance codes):
// a stream inflates to at most 1032 times its own size.
constexpr std::uint64_t kLargestInflation = 1032;

// Whether the bytes after the header could inflate to every pixel the header declares, counting
// the pixels' bits alone (filter bytes and padding only add to them). A short file that declares
// large sides would otherwise get a whole picture's memory before its first row fails to arrive.
bool image_data_can_hold(const PngReader& reader, png_uint_32 width, png_uint_32 height) {
  const std::uint64_t bits = std::uint64_t{png_get_bit_depth(reader.png(), reader.info())} *
                             png_get_channels(reader.png(), reader.info());
  const std::uint64_t pixel_bytes = (std::uint64_t{width} * height * bits + 7) / 8;
  return pixel_bytes <= std::uint64_t{reader.bytes_left()} * kLargestInflation;
}

// The reader's output after the expansions below is 8-bit RGBA whatever the file holds: palette
// and grey become RGB, tRNS and a missing alpha channel become alpha (opaque unless tRNS says
// otherwise), 16-bit samples keep their high byte.
void ask_for_rgba(png_structp png) {
  png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  png_set_tRNS_to_alpha(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
}

// The functions that set a jump buffer hold no objects with destructors: libpng leaves them by
// longjmp on any error.
bool read_header(const PngReader& reader, png_uint_32* width, png_uint_32* height) {
  if (setjmp(png_jmpbuf(reader.png()))) return false;
  ask_for_rgba(reader.png());
  png_read_info(reader.png(), reader.info());
  *width = png_get_image_width(reader.png(), reader.info());
  *height = png_get_image_height(reader.png(), reader.info());
  return true;
}

bool start_rows(const PngReader& reader, png_size_t* row_bytes, int* channels, int* depth) {
  if (setjmp(png_jmpbuf(reader.png()))) return false;
  png_set_interlace_handling(reader.png());
  png_read_update_info(reader.png(), reader.info());
  *row_bytes = png_get_rowbytes(reader.png(), reader.info());
  *channels = png_get_channels(reader.png(), reader.info());
  *depth = png_get_bit_depth(reader.png(), reader.info());
  return true;
}

bool read_rows(const PngReader& reader, png_bytepp rows) {
  if (setjmp(png_jmpbuf(reader.png()))) return false;
  png_read_image(reader.png(), rows);
  return true;
}

}  // namespace

std::optional<DecodedPicture> decode_picture_rgba(ByteView png) {
  PngReader reader;
  if (!reader.ok()) return std::nullopt;
  reader.read_from(png);

  png_uint_32 width = 0, height = 0;
  if (!read_header(reader, &width, &height)) return std::nullopt;
  if (width == 0 || height == 0 || !within_picture_pixel_limit(width, height)) return std::nullopt;
  if (!image_data_can_hold(reader, width, height)) return std::nullopt;

  png_size_t row_bytes = 0;
  int channels = 0, depth = 0;
  if (!start_rows(reader, &row_bytes, &channels, &depth)) return std::nullopt;
  if (channels != 4 || depth != 8 || row_bytes != png_size_t{width} * 4) return std::nullopt;

  DecodedPicture picture{width, height, Bytes(row_bytes * height, 0)};
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = picture.rgba.data() + row_bytes * y;
  if (!read_rows(reader, rows.data())) return std::nullopt;
  return picture;
}

}  // namespace qm

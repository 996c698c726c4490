#include "core/pictures/encode_png.h"

#include <vector>

#include <png.h>
#include <zlib.h>

#include "core/pictures/png_reader.h"

namespace qm {
namespace {

constexpr int kDeflateLevel = 6;
// libpng picks, per row, the allowed filter whose output has the smallest sum of absolute
// values read as signed bytes; None is left out on purpose.
constexpr int kRowFilters = PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH;

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  }
};

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Where the rows come from: a whole picture's row pointers, or a function that fills one row.
struct RowSource {
  png_bytepp rows = nullptr;
  const std::function<void(std::uint32_t, std::span<std::uint8_t>)>* fill = nullptr;
  std::span<std::uint8_t> buffer;
};

// Holds no objects with destructors: libpng leaves it by longjmp on any error.
bool write_all(const PngWriter& writer, png_uint_32 width, png_uint_32 height, int colour_type,
               const RowSource& source, Bytes* out) {
  if (setjmp(png_jmpbuf(writer.png))) return false;
  png_set_write_fn(writer.png, out, append, nullptr);
  png_set_IHDR(writer.png, writer.info, width, height, 8, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(writer.png, kDeflateLevel);
  png_set_compression_strategy(writer.png, Z_DEFAULT_STRATEGY);
  png_set_filter(writer.png, PNG_FILTER_TYPE_BASE, kRowFilters);
  png_write_info(writer.png, writer.info);
  if (source.rows != nullptr) {
    png_write_image(writer.png, source.rows);
  } else {
    for (png_uint_32 y = 0; y < height; ++y) {
      (*source.fill)(y, source.buffer);
      png_write_row(writer.png, source.buffer.data());
    }
  }
  png_write_end(writer.png, nullptr);
  return true;
}

bool start_writer(PngWriter& writer) {
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_detail::on_png_error, png_detail::on_png_warning);
  if (writer.png == nullptr) return false;
  writer.info = png_create_info_struct(writer.png);
  return writer.info != nullptr;
}

std::optional<Bytes> encode(std::uint32_t width, std::uint32_t height, ByteView pixels,
                            int colour_type, std::size_t bytes_per_pixel) {
  if (width == 0 || height == 0) return std::nullopt;
  const std::size_t row_bytes = std::size_t{width} * bytes_per_pixel;
  if (pixels.size() / row_bytes != height || pixels.size() % row_bytes != 0) return std::nullopt;

  PngWriter writer;
  if (!start_writer(writer)) return std::nullopt;

  // libpng only reads the rows; its interface is not const-correct.
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(pixels.data() + row_bytes * y);
  Bytes out;
  out.reserve(pixels.size() / 4 + 64);
  if (!write_all(writer, width, height, colour_type, RowSource{rows.data(), nullptr, {}}, &out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Bytes> encode_png(std::uint32_t width, std::uint32_t height, ByteView rgba) {
  return encode(width, height, rgba, PNG_COLOR_TYPE_RGB_ALPHA, 4);
}

std::optional<Bytes> encode_png_rows(std::uint32_t width, std::uint32_t height,
                                     const std::function<void(std::uint32_t y, std::span<std::uint8_t> row)>& fill) {
  if (width == 0 || height == 0) return std::nullopt;
  PngWriter writer;
  if (!start_writer(writer)) return std::nullopt;
  Bytes row(std::size_t{width} * 4);
  Bytes out;
  if (!write_all(writer, width, height, PNG_COLOR_TYPE_RGB_ALPHA, RowSource{nullptr, &fill, row}, &out)) {
    return std::nullopt;
  }
  return out;
}

std::optional<Bytes> encode_grey_png(std::uint32_t width, std::uint32_t height, ByteView grey) {
  return encode(width, height, grey, PNG_COLOR_TYPE_GRAY, 1);
}

}  // namespace qm

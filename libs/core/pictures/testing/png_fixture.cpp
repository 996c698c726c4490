#include "core/pictures/testing/png_fixture.h"

#include <stdexcept>
#include <string>

#include <png.h>
#include <zlib.h>

namespace qm::testing {
namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

std::uint32_t read_u32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

Bytes write_png_fixture(const PngFixture& f) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Bytes out;
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("the test picture could not be written");
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, f.width, f.height, f.bit_depth, f.colour_type,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  for (std::size_t i = 0; i + 2 < f.palette.size(); i += 3)
    colours.push_back({f.palette[i], f.palette[i + 1], f.palette[i + 2]});
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  if (!f.palette_alpha.empty())
    png_set_tRNS(png, info, f.palette_alpha.data(), static_cast<int>(f.palette_alpha.size()), nullptr);
  png_color_16 grey{};
  if (f.transparent_grey) {
    grey.gray = *f.transparent_grey;
    png_set_tRNS(png, info, nullptr, 0, &grey);
  }
  png_write_info(png, info);
  const std::size_t row_bytes = f.packed_rows.size() / f.height;
  std::vector<png_bytep> rows(f.height);
  for (std::uint32_t y = 0; y < f.height; ++y)
    rows[y] = const_cast<png_bytep>(f.packed_rows.data() + row_bytes * y);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<PngChunk> png_chunks(ByteView png) {
  std::vector<PngChunk> chunks;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = read_u32(png.data() + at);
    if (png.size() - at - 12 < length) break;
    chunks.push_back({std::string(reinterpret_cast<const char*>(png.data() + at + 4), 4),
                      Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
    at += 12 + length;
  }
  return chunks;
}

Bytes png_from_chunks(const std::vector<PngChunk>& chunks) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto put_u32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  for (const auto& chunk : chunks) {
    put_u32(static_cast<std::uint32_t>(chunk.data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), chunk.type.begin(), chunk.type.end());
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    put_u32(static_cast<std::uint32_t>(crc32(0, out.data() + type_at, static_cast<uInt>(out.size() - type_at))));
  }
  return out;
}

Bytes ihdr_data(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t colour_type) {
  Bytes out;
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  out.insert(out.end(), {bit_depth, colour_type, 0, 0, 0});
  return out;
}

Bytes inflated_image_data(ByteView png) {
  Bytes compressed;
  for (const auto& chunk : png_chunks(png))
    if (chunk.type == "IDAT") compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
  const auto ihdr = png_chunks(png).front().data;
  const std::uint32_t width = read_u32(ihdr.data()), height = read_u32(ihdr.data() + 4);
  const std::size_t channels = ihdr[9] == 6 ? 4 : ihdr[9] == 2 ? 3 : ihdr[9] == 4 ? 2 : 1;
  uLongf size = static_cast<uLongf>((std::size_t{width} * channels * ihdr[8] / 8 + 1) * height);
  Bytes out(size);
  if (uncompress(out.data(), &size, compressed.data(), compressed.size()) != Z_OK)
    throw std::runtime_error("the test picture's image data does not inflate");
  out.resize(size);
  return out;
}

}  // namespace qm::testing

#include "core/pictures/testing/jpeg_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace qm::testing {

Bytes write_jpeg_fixture(const JpegFixture& fixture) {
  const int components = fixture.grey ? 1 : 3;
  if (fixture.pixels.size() != std::size_t{fixture.width} * fixture.height * components) {
    throw std::invalid_argument("jpeg fixture: pixel bytes do not match the size");
  }
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = fixture.width;
  info.image_height = fixture.height;
  info.input_components = components;
  info.in_color_space = fixture.grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, fixture.quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (fixture.exif) {
    Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), fixture.exif->begin(), fixture.exif->end());
    jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  }
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(fixture.pixels.data()) +
                   std::size_t{info.next_scanline} * fixture.width * components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  Bytes jpeg(out, out + size);
  std::free(out);
  jpeg_destroy_compress(&info);
  return jpeg;
}

Bytes exif_with_orientation(std::uint16_t orientation, bool big_endian) {
  auto u16 = [&](Bytes& out, std::uint16_t v) {
    if (big_endian) {
      out.push_back(static_cast<std::uint8_t>(v >> 8));
      out.push_back(static_cast<std::uint8_t>(v));
    } else {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  };
  auto u32 = [&](Bytes& out, std::uint32_t v) {
    if (big_endian) {
      u16(out, static_cast<std::uint16_t>(v >> 16));
      u16(out, static_cast<std::uint16_t>(v));
    } else {
      u16(out, static_cast<std::uint16_t>(v));
      u16(out, static_cast<std::uint16_t>(v >> 16));
    }
  };
  Bytes tiff = big_endian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
  u16(tiff, 42);
  u32(tiff, 8);
  u16(tiff, 1);       // one entry
  u16(tiff, 0x0112);  // orientation
  u16(tiff, 3);       // SHORT
  u32(tiff, 1);       // one value
  u16(tiff, orientation);
  u16(tiff, 0);
  u32(tiff, 0);  // no next directory
  return tiff;
}

Bytes with_claimed_size(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
  for (std::size_t at = 2; at + 9 < jpeg.size();) {
    if (jpeg[at] != 0xFF) break;
    const std::uint8_t marker = jpeg[at + 1];
    const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    if (marker == 0xC0 || marker == 0xC2) {
      jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[at + 6] = static_cast<std::uint8_t>(height);
      jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[at + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
    at += 2 + length;
  }
  throw std::invalid_argument("jpeg fixture: no frame header");
}

}  // namespace qm::testing

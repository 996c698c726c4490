#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace qm::testing {

// A PNG of any colour type and depth for tests, written by libpng from rows already packed as the
// format stores them (samples big-endian, sub-byte pixels packed from the high bit).
struct PngFixture {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int colour_type = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<std::uint8_t> palette;  // RGB triples for colour type 3
  std::vector<std::uint8_t> palette_alpha;  // tRNS for colour type 3
  std::optional<std::uint16_t> transparent_grey;  // tRNS for colour type 0
  Bytes packed_rows;  // height rows, each as many bytes as the format needs
};

Bytes write_png_fixture(const PngFixture& fixture);

// The chunks of a PNG by type, in file order ("IHDR", "IDAT", ...); nothing past a broken chunk.
struct PngChunk {
  std::string type;
  Bytes data;
};
std::vector<PngChunk> png_chunks(ByteView png);

// A PNG made of the given chunks after the signature, each with its correct CRC.
Bytes png_from_chunks(const std::vector<PngChunk>& chunks);
// The 13 bytes of an IHDR chunk.
Bytes ihdr_data(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t colour_type);

// The inflated image data of a non-interlaced PNG: each row's filter byte then its filtered bytes.
Bytes inflated_image_data(ByteView png);

}  // namespace qm::testing

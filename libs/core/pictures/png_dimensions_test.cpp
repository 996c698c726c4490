#include "core/pictures/png_dimensions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pictures/testing/png_fixture.h"

namespace qm {
namespace {

using testing::png_from_chunks;
using testing::ihdr_data;

TEST(PngDimensions, ReadsTheHeaderOnly) {
  testing::PngFixture fixture;
  fixture.width = 5;
  fixture.height = 3;
  fixture.colour_type = 2;
  fixture.packed_rows.assign(5 * 3 * 3, 9);
  const Bytes whole = testing::write_png_fixture(fixture);
  const Bytes signature_and_ihdr(whole.begin(), whole.begin() + 33);
  const Bytes cut_in_image_data(whole.begin(), whole.end() - 20);

  struct Row {
    std::string name;
    Bytes png;
    std::optional<PictureSize> expected;
  };
  const std::vector<Row> table = {
      {"whole file", whole, PictureSize{5, 3}},
      {"cut after the header", signature_and_ihdr, PictureSize{5, 3}},
      {"cut inside the image data", cut_in_image_data, PictureSize{5, 3}},
      {"no pixel limit", png_from_chunks({{"IHDR", ihdr_data(0x7fffffff, 0x7fffffff, 8, 6)}}), PictureSize{0x7fffffff, 0x7fffffff}},
      {"header chunk and text before the image data",
       png_from_chunks({{"IHDR", ihdr_data(8001, 8000, 1, 0)}, {"tEXt", to_bytes(std::string_view("Title\0x", 7))}}), PictureSize{8001, 8000}},
      {"no bytes", {}, std::nullopt},
      {"not a PNG", to_bytes("\x89PNG but then nothing like it, long enough to be read"), std::nullopt},
      {"cut inside the header", Bytes(whole.begin(), whole.begin() + 20), std::nullopt},
      {"header CRC wrong", [&] { Bytes b = whole; b[29] ^= 1; return b; }(), std::nullopt},
      {"zero height", png_from_chunks({{"IHDR", ihdr_data(4, 0, 8, 6)}}), std::nullopt},
      {"image data first", png_from_chunks({{"IDAT", {1, 2, 3}}}), std::nullopt},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(png_dimensions(row.png), row.expected);
  }
}

}  // namespace
}  // namespace qm

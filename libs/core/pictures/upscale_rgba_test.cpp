#include "core/pictures/upscale_rgba.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

struct UpscaleCase {
  std::string name;
  DecodedPicture source;
  std::uint32_t factor;
  DecodedPicture expected;
};

TEST(UpscaleRgba, BilinearOverAlphaWeightedColours) {
  const std::vector<UpscaleCase> table = {
      {"one pixel becomes four copies", {1, 1, {10, 20, 30, 200}}, 2,
       {2, 2, {10, 20, 30, 200, 10, 20, 30, 200, 10, 20, 30, 200, 10, 20, 30, 200}}},
      {"black to white", {2, 1, {0, 0, 0, 255, 255, 255, 255, 255}}, 2,
       {4, 2, {0, 0, 0, 255, 64, 64, 64, 255, 191, 191, 191, 255, 255, 255, 255, 255,
               0, 0, 0, 255, 64, 64, 64, 255, 191, 191, 191, 255, 255, 255, 255, 255}}},
      // The transparent pixel's green never shows; only the alpha fades.
      {"red beside transparent green", {2, 1, {255, 0, 0, 255, 0, 255, 0, 0}}, 2,
       {4, 2, {255, 0, 0, 255, 255, 0, 0, 191, 255, 0, 0, 64, 0, 0, 0, 0,
               255, 0, 0, 255, 255, 0, 0, 191, 255, 0, 0, 64, 0, 0, 0, 0}}},
      {"fully transparent stays transparent black", {1, 2, {200, 100, 50, 0, 1, 2, 3, 0}}, 3,
       {3, 6, Bytes(3 * 6 * 4, 0)}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    auto out = upscale_rgba(row.source, row.factor);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, row.expected);
  }
}

TEST(UpscaleRgba, RefusesSmallFactorsAndPicturesBeyondTheLimit) {
  const DecodedPicture pixel{1, 1, {1, 2, 3, 4}};
  EXPECT_FALSE(upscale_rgba(pixel, 0).has_value());
  EXPECT_FALSE(upscale_rgba(pixel, 1).has_value());
  EXPECT_TRUE(upscale_rgba(pixel, 2).has_value());
  EXPECT_FALSE(upscale_rgba(pixel, 8001).has_value());
  EXPECT_FALSE(upscale_rgba({2, 2, {1, 2, 3, 4}}, 2).has_value());  // too few bytes
}

}  // namespace
}  // namespace qm

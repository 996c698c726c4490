#include "core/transforms/qr_read.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/encode_png.h"
#include "core/pictures/qr/qr_encode_png.h"

namespace qm {
namespace {

struct Colours {
  std::array<std::uint8_t, 4> dark{0, 0, 0, 255};
  std::array<std::uint8_t, 4> light{255, 255, 255, 255};
};

// The codes of `texts` side by side on one picture, in the given colours.
Bytes codes_png(const std::vector<std::string>& texts, Colours colours = {}) {
  std::vector<DecodedPicture> codes;
  std::uint32_t width = 0, height = 0;
  for (const auto& text : texts) {
    codes.push_back(*decode_picture_rgba(*qr_encode_png(text)));
    width += codes.back().width;
    height = std::max(height, codes.back().height);
  }
  Bytes rgba;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (const auto& code : codes) {
      for (std::uint32_t x = 0; x < code.width; ++x) {
        const bool dark = y < code.height && code.rgba[(std::size_t{y} * code.width + x) * 4] == 0;
        const auto& pixel = dark ? colours.dark : colours.light;
        rgba.insert(rgba.end(), pixel.begin(), pixel.end());
      }
    }
  }
  return *encode_png(width, height, rgba);
}

TEST(QrRead, ReadsEveryCodeWithText) {
  EXPECT_EQ(qr_read(codes_png({"https://example.org/menu"})), text_output("https://example.org/menu"));
  EXPECT_EQ(qr_read(codes_png({"Grüße aus Köln"})), text_output("Grüße aus Köln"));

  const TransformOutput two = qr_read(codes_png({"first code", "second code"}));
  ASSERT_TRUE(two.ok);
  EXPECT_TRUE(two.text == "first code\r\nsecond code" || two.text == "second code\r\nfirst code") << two.text;
}

TEST(QrRead, CodeOnATransparentBackgroundReadsAsOnWhite) {
  // The light pixels are transparent black: read without laying them on white, the code is gone.
  const Colours on_nothing{{0, 0, 0, 255}, {0, 0, 0, 0}};
  EXPECT_EQ(qr_read(codes_png({"on glass"}, on_nothing)), text_output("on glass"));
  const Colours blue_on_yellow{{20, 30, 140, 255}, {250, 230, 60, 255}};
  EXPECT_EQ(qr_read(codes_png({"in colour"}, blue_on_yellow)), text_output("in colour"));
}

TEST(QrRead, InvalidUtf8PayloadsAreDropped) {
  EXPECT_EQ(qr_read(codes_png({"\xff\xfe not text"})), failed_output(TransformError::NoQrCode));
  EXPECT_EQ(qr_read(codes_png({"\xc3", "kept"})), text_output("kept"));
}

TEST(QrRead, PicturesWithoutCodesAndUnreadableBytes) {
  const Bytes blank = *encode_png(2, 2, Bytes(16, 255));
  EXPECT_EQ(qr_read(blank), failed_output(TransformError::NoQrCode));
  EXPECT_EQ(qr_read(to_bytes("not a picture")), failed_output(TransformError::ImageUnreadable));
  EXPECT_EQ(qr_read({}), failed_output(TransformError::ImageUnreadable));
}

}  // namespace
}  // namespace qm

#include "core/pictures/qr/qr_encode_png.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/qr/qr_symbol_reader.h"

namespace qm {
namespace {

struct Drawn {
  DecodedPicture picture;
  Bytes grey;
};

Drawn draw(std::string_view text) {
  auto png = qr_encode_png(text);
  if (!png) return {};
  auto picture = decode_picture_rgba(*png);
  Bytes grey;
  for (std::size_t i = 0; i < picture->rgba.size(); i += 4) grey.push_back(picture->rgba[i]);
  return {*picture, grey};
}

// The version whose drawing has this side: n = 17 + 4v modules, each max(300 / (n + 8), 3) pixels.
int version_of_side(std::uint32_t side) {
  for (int version = 1; version <= 40; ++version) {
    const std::uint32_t n = 17 + 4 * version;
    if ((n + 8) * std::max(300 / (n + 8), 3u) == side) return version;
  }
  return 0;
}

struct EncodeCase {
  std::string name;
  std::string text;
  int version;
};

// The reader is the oracle: whatever is drawn reads back as exactly the bytes encoded, at level M
// in the smallest version that holds them.
TEST(QrEncodePng, ReadsBackInTheSmallestVersion) {
  const std::vector<EncodeCase> table = {
      {"one letter", "A", 1},
      {"14 bytes fill version 1", "abcdefghijklmn", 1},
      {"15 bytes need version 2", "abcdefghijklmno", 2},
      {"2,331 lower-case bytes fill version 40", std::string(2331, 'q'), 40},
      {"5,596 digits fill version 40 in numeric mode", std::string(5596, '7'), 40},
      {"3,391 alphanumeric characters fill version 40", std::string(3391, 'Z'), 40},
      {"digits and capitals in their own segments", "HTTPS://EXAMPLE.ORG/12345678901234567890", 2},
      {"Japanese in byte segments", "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8", 2},
      {"a pairing link", "quillmerepair://pair?code=4711-0815&name=Laptop%20K%C3%BCche", 4},
      {"NUL travels as a byte", std::string("a\0b", 3), 1},
      {"bytes that are not UTF-8 travel unchanged", "\xff\xfe not text", 1},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const Drawn drawn = draw(row.text);
    ASSERT_GT(drawn.picture.width, 0u);
    EXPECT_EQ(drawn.picture.width, drawn.picture.height);
    EXPECT_EQ(version_of_side(drawn.picture.width), row.version);

    const ZXing::ImageView view(drawn.grey.data(), static_cast<int>(drawn.picture.width),
                                static_cast<int>(drawn.picture.height), ZXing::ImageFormat::Lum);
    const auto result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(result.ecLevel(), "M");
    EXPECT_EQ(read_qr_payloads(drawn.grey, drawn.picture.width, drawn.picture.height),
              std::vector<Bytes>{to_bytes(row.text)});
  }
}

TEST(QrEncodePng, RefusesTextsBeyondVersion40) {
  EXPECT_FALSE(qr_encode_png(std::string(2332, 'q')).has_value());
  EXPECT_FALSE(qr_encode_png(std::string(5597, '7')).has_value());
  EXPECT_FALSE(qr_encode_png(std::string(3392, 'Z')).has_value());
  EXPECT_FALSE(qr_encode_png(std::string(100'000, '1')).has_value());
  // The encoder makes no symbol without data; callers refuse an empty text before encoding.
  EXPECT_FALSE(qr_encode_png("").has_value());
}

TEST(QrEncodePng, DrawsModulesInAQuietZone) {
  const Drawn one = draw("A");
  ASSERT_EQ(one.picture.width, 290u);  // 21 modules + 8 of quiet zone, 10 pixels each
  auto at = [&](std::uint32_t x, std::uint32_t y) { return one.grey[std::size_t{y} * 290 + x]; };
  for (std::uint32_t i = 0; i < 290; ++i) {
    EXPECT_EQ(at(i, 39), 255);
    EXPECT_EQ(at(39, i), 255);
    EXPECT_EQ(at(i, 250), 255);
    EXPECT_EQ(at(250, i), 255);
  }
  // The finder pattern's corner module and its white ring.
  EXPECT_EQ(at(40, 40), 0);
  EXPECT_EQ(at(49, 49), 0);
  EXPECT_EQ(at(50, 50), 255);
  for (std::uint8_t value : one.grey) EXPECT_TRUE(value == 0 || value == 255);

  const Drawn largest = draw(std::string(2331, 'q'));
  EXPECT_EQ(largest.picture.width, 555u);  // 177 modules + 8, 3 pixels each
  EXPECT_EQ(largest.grey[std::size_t{12} * 555 + 12], 0);
  EXPECT_EQ(largest.grey[std::size_t{11} * 555 + 11], 255);
}

}  // namespace
}  // namespace qm

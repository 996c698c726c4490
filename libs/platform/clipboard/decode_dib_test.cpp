#include "platform/clipboard/decode_dib.h"

#include <cstring>

#include <gtest/gtest.h>

#include "core/pictures/decode_picture_rgba.h"
#include "platform/clipboard/picture_clipboard_items.h"

namespace qm::platform {
namespace {

// A packed bitmap as programs put it on the clipboard: the header (40, 108 or 124 bytes), the
// masks after a 40-byte bit-field header, a colour table, then the rows as given.
struct Dib {
  std::uint32_t header = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t bits = 32;
  std::uint32_t compression = 0;
  std::uint32_t colours = 0;
  std::array<std::uint32_t, 4> masks{};
  Bytes rows{};

  Bytes bytes() const {
    Bytes out(header, 0);
    auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
    put(0, header);
    put(4, static_cast<std::uint32_t>(width));
    put(8, static_cast<std::uint32_t>(height));
    put(12, 1u | std::uint32_t{bits} << 16);
    put(16, compression);
    put(32, colours);
    if (compression == 3) {
      if (header == 40) out.resize(52);
      for (std::size_t i = 0; i < 3; ++i) put(40 + 4 * i, masks[i]);
      if (header >= 56) put(52, masks[3]);
    }
    out.resize(out.size() + 4 * std::size_t{colours}, 0);
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
  }
};

Bytes le32(std::initializer_list<std::uint32_t> pixels) {
  Bytes out;
  for (std::uint32_t p : pixels)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(p >> (8 * i)));
  return out;
}

constexpr std::array<std::uint32_t, 4> kArgbMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

struct Decoded {
  std::uint32_t width;
  std::uint32_t height;
  Bytes rgba;
};

TEST(DecodeDibTest, LayoutsDecodeToStraightRgbaTopRowFirst) {
  struct Row {
    const char* name;
    Dib dib;
    Decoded expected;
  };
  const Row rows[] = {
      {"2x2 24-bit bottom-up, rows padded to 8 bytes",
       {.width = 2, .height = 2, .bits = 24, .rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}},
       {2, 2, {9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255}}},
      {"32-bit BI_RGB with every alpha 0 reads as opaque",
       {.width = 2, .rows = le32({0x00102030, 0x00405060})},
       {2, 1, {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255}}},
      {"32-bit BI_RGB with one alpha set keeps the alphas it holds",
       {.width = 2, .rows = le32({0x01102030, 0x00405060})},
       {2, 1, {0x10, 0x20, 0x30, 1, 0x40, 0x50, 0x60, 0}}},
      {"V5 header, BI_BITFIELDS with an alpha mask",
       {.header = 124, .compression = 3, .masks = kArgbMasks, .rows = le32({0x80112233})},
       {1, 1, {0x11, 0x22, 0x33, 0x80}}},
      {"V4 header, BI_BITFIELDS with an alpha mask",
       {.header = 108, .compression = 3, .masks = kArgbMasks, .rows = le32({0x7F445566})},
       {1, 1, {0x44, 0x55, 0x66, 0x7F}}},
      {"40-byte header, BI_BITFIELDS: masks at 40 and pixels at 52, no alpha mask",
       {.compression = 3, .masks = kArgbMasks, .rows = le32({0x00AABBCC})},
       {1, 1, {0xAA, 0xBB, 0xCC, 255}}},
      {"five-bit masks scale to eight bits",
       {.width = 2, .compression = 3, .masks = {0x7C00, 0x03E0, 0x001F, 0}, .rows = le32({0x001F, 0x7C10})},
       {2, 1, {0, 0, 255, 255, 255, 0, 132, 255}}},
      {"negative height is top-down",
       {.height = -3, .rows = le32({0xFF000001, 0xFF000002, 0xFF000003})},
       {1, 3, {0, 0, 1, 255, 0, 0, 2, 255, 0, 0, 3, 255}}},
      {"a colour table is stepped over",
       {.colours = 2, .rows = le32({0xFF010203})},
       {1, 1, {1, 2, 3, 255}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto picture = decode_dib(row.dib.bytes());
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->format, "PNG");
    EXPECT_EQ(picture->width, row.expected.width);
    EXPECT_EQ(picture->height, row.expected.height);
    auto pixels = decode_picture_rgba(picture->png);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->rgba, row.expected.rgba);
  }
}

TEST(DecodeDibTest, EachCheckHasItsText) {
  struct Row {
    Bytes bytes;
    std::string error;
  };
  auto with = [](Dib dib) { return dib.bytes(); };
  auto cut = [](Bytes b, std::size_t by) {
    b.resize(b.size() - by);
    return b;
  };
  auto header_claims = [](Dib dib, std::uint32_t size) {
    Bytes b = dib.bytes();
    std::memcpy(b.data(), &size, 4);
    return b;
  };
  const Row rows[] = {
      {Bytes(39, 0), "DIB shorter than BITMAPINFOHEADER"},
      {header_claims({.rows = le32({0})}, 12), "unsupported DIB header size 12"},
      {header_claims({.rows = le32({0})}, 4000), "unsupported DIB header size 4000"},
      {with({.width = 0, .rows = {}}), "empty bitmap 0x1"},
      {with({.width = -2, .height = 5}), "empty bitmap -2x5"},
      {with({.height = 0}), "empty bitmap 1x0"},
      {with({.bits = 24, .compression = 3}), "BI_BITFIELDS needs 32 bpp and three colour masks"},
      {cut(with({.compression = 3, .masks = kArgbMasks}), 1), "BI_BITFIELDS needs 32 bpp and three colour masks"},
      {with({.compression = 3, .masks = {0x1FF, 0, 0, 0}, .rows = le32({0})}), "BI_BITFIELDS mask wider than 8 bits"},
      {with({.bits = 24, .compression = 1}), "unsupported DIB compression 1"},
      {with({.compression = 2}), "unsupported DIB compression 2"},
      {with({.bits = 16}), "unsupported bit depth 16"},
      {with({.bits = 8}), "unsupported bit depth 8"},
      {with({.colours = 257}), "DIB colour table of 257 entries"},
      {with({.width = 8001, .height = 8000}), "image too large"},
      {with({.width = 8001, .height = -8000}), "image too large"},
      {cut(with({.width = 2, .height = 2, .rows = Bytes(16, 0)}), 1), "DIB pixel data is truncated"},
      {with({.width = 4000, .height = 4000, .rows = Bytes(64, 0)}), "DIB pixel data is truncated"},
      {cut(with({.width = 2, .height = 2, .bits = 24, .rows = Bytes(16, 0)}), 2), "DIB pixel data is truncated"},
  };
  for (const Row& row : rows) {
    auto picture = decode_dib(row.bytes);
    ASSERT_FALSE(picture) << row.error;
    EXPECT_EQ(picture.error(), row.error);
  }
}

TEST(DecodeDibTest, BitmapWrittenForAPictureReadsBackAsTheSamePixels) {
  const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255, 1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes dib = dibv5_block(3, 2, rgba);
  ASSERT_EQ(dib.size(), 124u + 24u);
  auto picture = decode_dib(dib);
  ASSERT_TRUE(picture) << picture.error();
  auto pixels = decode_picture_rgba(picture->png);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->rgba, rgba);
}

}  // namespace
}  // namespace qm::platform

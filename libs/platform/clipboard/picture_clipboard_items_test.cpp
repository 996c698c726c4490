#include "platform/clipboard/picture_clipboard_items.h"

#include <cstring>

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/pictures/encode_png.h"
#include "os/simulated/desktop.h"
#include "os/clipboard.h"
#include "os/simulated/simulated_clipboard.h"

namespace qm::platform {
namespace {

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A PNG that stops after a header claiming these sides: enough for the size check.
Bytes png_header_only(std::uint32_t width, std::uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  for (std::uint8_t b : {8, 6, 0, 0, 0}) out.push_back(b);
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, out.data() + 12, 17));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
  return out;
}

class PictureClipboardItemsTest : public ::testing::Test {
 protected:
  os::Desktop desktop_;
};

TEST_F(PictureClipboardItemsTest, PictureBecomesItsPngUnchangedThenABottomUpV5Bitmap) {
  const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8};  // 1 x 2: top pixel, then bottom pixel
  const Bytes png = *encode_png(1, 2, rgba);
  auto items = picture_clipboard_items(desktop_.clipboard(), png);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->items.size(), 2u);
  EXPECT_EQ(items->items[0], (ClipboardItem{desktop_.clipboard().register_clipboard_format("PNG"), png}));
  EXPECT_EQ(items->items[1].format, os::kCfDibV5);
  EXPECT_EQ(items->fingerprint, picture_fingerprint(1, 2, rgba));

  const Bytes& dib = items->items[1].data;
  ASSERT_EQ(dib.size(), 124u + 8u);
  const std::pair<std::size_t, std::uint32_t> header[] = {
      {0, 124},          {4, 1},           {8, 2},           {12, 1 | 32u << 16}, {16, 3},  {20, 8},
      {24, 0},           {28, 0},          {32, 0},          {36, 0},             {40, 0x00FF0000},
      {44, 0x0000FF00},  {48, 0x000000FF}, {52, 0xFF000000}, {56, 0x73524742},    {96, 0},
      {100, 0},          {104, 0},         {108, 4},         {112, 0},            {116, 0}, {120, 0},
  };
  for (auto [at, value] : header) EXPECT_EQ(u32_at(dib, at), value) << at;
  EXPECT_EQ(Bytes(dib.begin() + 60, dib.begin() + 96), Bytes(36, 0));  // the end points
  EXPECT_EQ(Bytes(dib.begin() + 124, dib.end()), (Bytes{7, 6, 5, 8, 3, 2, 1, 4}));  // last row first, BGRA
}

TEST_F(PictureClipboardItemsTest, GreyPngComesOutOpaqueGrey) {
  auto items = picture_clipboard_items(desktop_.clipboard(), *encode_grey_png(1, 1, Bytes{77}));
  ASSERT_TRUE(items);
  EXPECT_EQ(Bytes(items->items[1].data.begin() + 124, items->items[1].data.end()), (Bytes{77, 77, 77, 255}));
}

TEST_F(PictureClipboardItemsTest, WhatDoesNotDecodeSaysWhy) {
  const std::pair<Bytes, std::string> rows[] = {
      {png_header_only(8001, 8000), "PNG could not be decoded: image too large"},
      {png_header_only(2, 2), "PNG could not be decoded: the PNG image data does not read"},
      {to_bytes("GIF89a"), "PNG could not be decoded: the PNG header does not read"},
  };
  for (const auto& [png, error] : rows) {
    auto items = picture_clipboard_items(desktop_.clipboard(), png);
    ASSERT_FALSE(items) << error;
    EXPECT_EQ(platform_error_text(items.error()), error);
  }
}

}  // namespace
}  // namespace qm::platform

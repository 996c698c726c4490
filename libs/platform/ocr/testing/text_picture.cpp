#include "platform/ocr/testing/text_picture.h"

#include <stdexcept>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/utf8.h"
#include "core/pictures/encode_png.h"

namespace qm::testing {
namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0x7f >> length);
    for (int k = 1; k < length; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
    out.push_back(cp);
    i += length;
  }
  return out;
}

}  // namespace

Bytes text_picture(std::string_view utf8, std::uint32_t pixel_size, std::uint32_t margin, bool transparent) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFont, 0, &face) != 0)
    throw std::runtime_error("the test font cannot be loaded");
  FT_Set_Pixel_Sizes(face, 0, pixel_size);
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  const int line_height = static_cast<int>(face->size->metrics.height >> 6);

  const std::u32string text = code_points(utf8);
  int advance = 0;
  for (char32_t cp : text) {
    FT_Load_Char(face, cp, FT_LOAD_DEFAULT);
    advance += static_cast<int>(face->glyph->advance.x >> 6);
  }
  const auto width = static_cast<std::uint32_t>(advance) + 2 * margin;
  const auto height = static_cast<std::uint32_t>(line_height) + 2 * margin;
  Bytes coverage(std::size_t{width} * height, 0);
  int pen = static_cast<int>(margin);
  for (char32_t cp : text) {
    FT_Load_Char(face, cp, FT_LOAD_RENDER);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int left = pen + face->glyph->bitmap_left;
    const int top = static_cast<int>(margin) + ascender - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row)
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
        if (x < 0 || y < 0 || x >= static_cast<int>(width) || y >= static_cast<int>(height)) continue;
        auto& cell = coverage[std::size_t(y) * width + std::size_t(x)];
        cell = std::max<std::uint8_t>(cell, bitmap.buffer[row * bitmap.pitch + col]);
      }
    pen += static_cast<int>(face->glyph->advance.x >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  Bytes rgba;
  rgba.reserve(coverage.size() * 4);
  for (std::uint8_t c : coverage) {
    if (transparent) {
      rgba.insert(rgba.end(), {20, 20, 20, c});
    } else {
      const auto v = static_cast<std::uint8_t>(255 - c);
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  }
  return *encode_png(width, height, rgba);
}

}  // namespace qm::testing

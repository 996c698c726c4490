#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/encode_png.h"
#include "core/pictures/scale_rgba.h"

namespace {

constexpr std::uint32_t kWidth = 3840, kHeight = 2160;
constexpr std::uint32_t kThumbWidth = 320, kThumbHeight = 180;

// A 4K desktop as a screenshot shows it: a flat background, a window with a title-bar gradient
// and lines of text set from a font of 64 anti-aliased glyphs, and one photo-like area of noise.
constexpr std::uint32_t kGlyphWidth = 9, kGlyphHeight = 16, kLineHeight = 24;

std::vector<qm::Bytes> glyph_font(std::mt19937& random) {
  std::vector<qm::Bytes> font(64, qm::Bytes(kGlyphWidth * kGlyphHeight, 250));
  for (auto& glyph : font)
    for (std::uint32_t y = 3; y < 13; ++y)
      for (std::uint32_t x = 1; x < 8; ++x)
        if (random() % 3 == 0) glyph[y * kGlyphWidth + x] = static_cast<std::uint8_t>(random() % 160);
  return font;
}

qm::Bytes screenshot_pixels() {
  qm::Bytes rgba(std::size_t{kWidth} * kHeight * 4);
  std::mt19937 random(7);
  const std::vector<qm::Bytes> font = glyph_font(random);
  // The glyph of each text cell; 0 is a space.
  std::vector<int> cells(std::size_t{kWidth / kGlyphWidth} * (kHeight / kLineHeight));
  for (auto& cell : cells) cell = random() % 6 == 0 ? 0 : static_cast<int>(random() % 63) + 1;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = rgba.data() + (std::size_t{y} * kWidth + x) * 4;
      std::uint8_t r = 32, g = 96, b = 160;  // desktop
      if (x >= 200 && x < 2600 && y >= 150 && y < 1900) {
        if (y < 190) {  // title bar
          r = g = static_cast<std::uint8_t>(200 + (x - 200) * 40 / 2400);
          b = 230;
        } else {
          r = g = b = 250;
          const std::uint32_t line = (y - 190) / kLineHeight, row = (y - 190) % kLineHeight;
          if (x >= 240 && x < 2400 && row < kGlyphHeight) {
            const int cell = cells[line * (kWidth / kGlyphWidth) + (x - 240) / kGlyphWidth];
            if (cell != 0) r = g = b = font[cell][row * kGlyphWidth + (x - 240) % kGlyphWidth];
          }
        }
      }
      if (x >= 2800 && x < 3600 && y >= 400 && y < 1000) {  // a photo
        r = static_cast<std::uint8_t>(x / 4 + random() % 32);
        g = static_cast<std::uint8_t>(y / 4 + random() % 32);
        b = static_cast<std::uint8_t>(random() % 64 + 96);
      }
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  }
  return rgba;
}

const qm::Bytes& screenshot_png() {
  static const qm::Bytes png = *qm::encode_png(kWidth, kHeight, screenshot_pixels());
  return png;
}

// What a clip thumbnail costs: the stored PNG decoded and shrunk to 320 pixels wide.
// Goal: under 50 ms.
void BM_DecodeAndScale4kScreenshotToThumbnail(benchmark::State& state) {
  const qm::Bytes& png = screenshot_png();
  for (auto _ : state) {
    auto picture = qm::decode_picture_rgba(png);
    benchmark::DoNotOptimize(qm::scale_rgba(picture->rgba, picture->width, picture->height, kThumbWidth, kThumbHeight));
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_DecodeAndScale4kScreenshotToThumbnail)->Unit(benchmark::kMillisecond);

void BM_Decode4kScreenshot(benchmark::State& state) {
  const qm::Bytes& png = screenshot_png();
  for (auto _ : state) benchmark::DoNotOptimize(qm::decode_picture_rgba(png));
}
BENCHMARK(BM_Decode4kScreenshot)->Unit(benchmark::kMillisecond);

void BM_Scale4kToThumbnail(benchmark::State& state) {
  const qm::Bytes pixels = screenshot_pixels();
  for (auto _ : state) benchmark::DoNotOptimize(qm::scale_rgba(pixels, kWidth, kHeight, kThumbWidth, kThumbHeight));
}
BENCHMARK(BM_Scale4kToThumbnail)->Unit(benchmark::kMillisecond);

void BM_Encode4kScreenshot(benchmark::State& state) {
  const qm::Bytes pixels = screenshot_pixels();
  for (auto _ : state) benchmark::DoNotOptimize(qm::encode_png(kWidth, kHeight, pixels));
}
BENCHMARK(BM_Encode4kScreenshot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

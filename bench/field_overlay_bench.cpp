// A repaint of one 3840 x 2160 overlay surface at 144 DPI with 256 marked fields (every fourth a
// password field, each with a cut), beside the floor, a bare fill of the same buffer. Goal: at
// most 4x the floor.

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/field_overlay/overlay_painting.h"

namespace {

using namespace qm;

constexpr std::int32_t kWidth = 3840, kHeight = 2160;

std::vector<platform::MarkedField> marked_fields() {
  std::vector<platform::MarkedField> fields;
  for (std::int32_t i = 0; i < 256; ++i) {
    const std::int32_t x = 20 + (i % 16) * 236, y = 20 + (i / 16) * 132;
    fields.push_back({x, y, 200, 28, i % 4 == 3, {{x + 150, y - 16, 80, 30}}});
  }
  return fields;
}

void BM_RepaintWith256Fields(benchmark::State& state) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  const platform::OverlayCanvas canvas{0, 0, kWidth, kHeight, 144, pixels};
  const auto fields = marked_fields();
  for (auto _ : state) {
    auto holes = platform::paint_field_overlay(canvas, fields, {true, 0xFF0078D4});
    benchmark::DoNotOptimize(holes.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RepaintWith256Fields)->Unit(benchmark::kMillisecond);

void BM_FloorBareFill(benchmark::State& state) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    std::fill(pixels.begin(), pixels.end(), platform::kOverlayDim);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloorBareFill)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The longest work a clipboard call can queue on the message thread: a read of the largest
// bitmap the codec accepts (8000 x 8000, 32 bits), converted and compressed to PNG, then decoded
// again and hashed by the own-write check. Its time sets the bound a caller on another thread
// waits for the message thread (kClipboardCallBound).

#include <cstdint>
#include <cstring>
#include <random>

#include <benchmark/benchmark.h>

#include "core/clipboard/content_fingerprint.h"
#include "platform/clipboard/decode_dib.h"
#include "platform/clipboard/picture_clipboard_items.h"

namespace {

constexpr std::uint32_t kSide = 8000;

// A photo-like picture (noise over gradients) compresses worst, so it takes longest.
qm::Bytes largest_bitmap() {
  std::mt19937 random(7);
  qm::Bytes rgba(std::size_t{kSide} * kSide * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const std::uint32_t noise = random();
    rgba[i] = static_cast<std::uint8_t>((i / 4 % kSide) / 32 + (noise & 0x1F));
    rgba[i + 1] = static_cast<std::uint8_t>((i / 4 / kSide) / 32 + (noise >> 8 & 0x1F));
    rgba[i + 2] = static_cast<std::uint8_t>(noise >> 16);
    rgba[i + 3] = 255;
  }
  return qm::platform::dibv5_block(kSide, kSide, rgba);
}

void BM_LargestBitmapReadAndOwnWriteCheck(benchmark::State& state) {
  const qm::Bytes dib = largest_bitmap();
  for (auto _ : state) {
    auto picture = qm::platform::decode_dib(dib);
    if (!picture) state.SkipWithError("the bitmap did not decode");
    benchmark::DoNotOptimize(qm::png_fingerprint(picture->png));
  }
}
BENCHMARK(BM_LargestBitmapReadAndOwnWriteCheck)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();

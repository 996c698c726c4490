#pragma once

// A road and its floor timed in turns, each turn giving the road's time over the floor's; the
// median of those ratios is what a machine busy with other work still measures fairly.

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

namespace qm::bench {

// The wall-clock seconds `work` takes; its result is kept from the optimiser.
template <typename Work>
double seconds_of(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(work());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median_of(std::vector<double> ratios) {
  if (ratios.empty()) return 0.0;
  std::ranges::sort(ratios);
  return ratios[ratios.size() / 2];
}

}  // namespace qm::bench

#pragma once

#include <functional>

#include <benchmark/benchmark.h>

namespace qm::bench {

// Runs the benchmarks the command line names, then `after`: what a benchmark's world must end
// before the process does (its threads, its folder).
inline int run_benchmarks_then(int argc, char** argv, const std::function<void()>& after) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  after();
  return 0;
}

}  // namespace qm::bench

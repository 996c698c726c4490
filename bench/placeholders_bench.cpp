#include <string>

#include <benchmark/benchmark.h>

#include "core/placeholders/expand_placeholders.h"

namespace {

constexpr qm::LocalDate kDate{2024, 2, 5};

// A long text without braces is copied in one pass.
void BM_ExpandWithoutPlaceholders(benchmark::State& state) {
  std::string text(static_cast<std::size_t>(state.range(0)), 'a');
  qm::ClipboardReader reader;
  for (auto _ : state)
    benchmark::DoNotOptimize(qm::expand_placeholders(text, kDate, 54429, reader));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExpandWithoutPlaceholders)->Arg(1 << 10)->Arg(1 << 20);

// A text that is mostly placeholders and stray braces.
void BM_ExpandDensePlaceholders(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0)))
    text += "{Datum:dddd, d. MMMM yyyy} {KW} {{Date}} {Foo {Clipboard} ";
  qm::ClipboardReader reader = [] { return std::optional<std::string>("clip"); };
  for (auto _ : state)
    benchmark::DoNotOptimize(qm::expand_placeholders(text, kDate, 54429, reader));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExpandDensePlaceholders)->Arg(1 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();

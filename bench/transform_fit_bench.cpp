// Fit grading while the popup waits for its transform list: goals 100 KB under 10 ms and 1 MB
// under 100 ms. Besides the whole grading, each transform's own trial is timed on the same
// text, to show where the time goes.
#include <algorithm>
#include <string>

#include <benchmark/benchmark.h>

#include "core/transforms/fit/text_class.h"
#include "core/transforms/fit/transform_fit.h"
#include "core/transforms/text/transform_apply.h"
#include "core/transforms/transform_catalogue.h"

namespace {

constexpr std::int64_t k100Kb = 100 * 1024;
constexpr std::int64_t k1Mb = 1024 * 1024;

// Numbered lines of prose with some capitals, digits and accents, as a long copied document.
std::string prose(std::size_t size) {
  static constexpr std::string_view kLines[] = {
      "The quick brown Fox jumps over the lazy dog, times in a row.\n",
      "Grüße aus München: Straße, Größe und Äpfel kosten 3,50 EUR.\n",
      "  indented line with trailing spaces   \n",
      "HTMLParserError at line 17 of config_file.json\n",
  };
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i)
    text += std::to_string(i * 7919 % 10007) + " " + std::string(kLines[i % std::size(kLines)]);
  text.resize(size);
  return text;
}

// A pretty-printed JSON array of records.
std::string json(std::size_t size) {
  std::string text = "[\n";
  for (int i = 0; text.size() + 200 < size; ++i) {
    if (i > 0) text += ",\n";
    text += "  {\n    \"id\": " + std::to_string(i) +
            ",\n    \"name\": \"Record number " + std::to_string(i) +
            "\",\n    \"tags\": [\"alpha\", \"beta\"],\n    \"ratio\": 0.25,\n    \"active\": true\n  }";
  }
  return text + "\n]\n";
}

using Make = std::string (*)(std::size_t);

void grade(benchmark::State& state, Make make) {
  const std::string text = make(static_cast<std::size_t>(state.range(0)));
  const qm::Transformer transformer;
  for (auto _ : state) benchmark::DoNotOptimize(qm::transforms_that_fit(transformer, text, true));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_FitProse(benchmark::State& state) { grade(state, prose); }
void BM_FitJson(benchmark::State& state) { grade(state, json); }
BENCHMARK(BM_FitProse)->Arg(k100Kb)->Arg(k1Mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitJson)->Arg(k100Kb)->Arg(k1Mb)->Unit(benchmark::kMillisecond);

void classify(benchmark::State& state, Make make) {
  const std::string text = make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qm::text_class(text));
}
// Prose of several lines is told apart at its first line feed; as one line (its line feeds made
// spaces) every single-line check runs, and the text is found plain only at its end.
std::string prose_one_line(std::size_t size) {
  std::string text = prose(size);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

void BM_ClassProse(benchmark::State& state) {
  if (qm::text_class(prose_one_line(64)) != qm::TextClass::Plain) return state.SkipWithError("the prose is not plain");
  classify(state, prose_one_line);
}
void BM_ClassJson(benchmark::State& state) { classify(state, json); }
BENCHMARK(BM_ClassProse)->Arg(k1Mb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassJson)->Arg(k1Mb)->Unit(benchmark::kMillisecond);

// One trial of the grading pass per text transform, on 1 MB of each text.
void register_trials() {
  for (const qm::CatalogueEntry& entry : qm::transform_catalogue()) {
    if (entry.input != qm::TransformInputKind::Text) continue;
    for (auto [kind, make] : {std::pair<const char*, Make>{"Prose", prose}, {"Json", json}}) {
      std::string name = std::string("BM_Trial") + kind + "/" + std::string(qm::transform_name(entry.id));
      benchmark::RegisterBenchmark(name.c_str(), [id = entry.id, make](benchmark::State& state) {
        const std::string text = make(k1Mb);
        for (auto _ : state) benchmark::DoNotOptimize(qm::transform_apply(id, text));
      })->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_trials();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

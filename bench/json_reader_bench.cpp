// The JSON reader on an object of many names, beside the library's own parse of the same text:
// the reader and the page seam stay linear in the number of names (an object of 100,000 names,
// 1.1 MB, once took 14 s to reach a command). The library's ordered object, which looks each name
// up as it inserts it, is quadratic and so is measured on fewer names only.

#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/shell_channel/page_message.h"
#include "base/json/parse.h"

namespace {

// {"n00000":0,"n00001":1,...}: 100,000 names make 1.1 MB.
std::string object_text(std::int64_t names) {
  std::string text = "{";
  for (std::int64_t i = 0; i < names; ++i) {
    if (i) text += ',';
    text += "\"n" + std::to_string(100'000 + i).substr(1) + "\":" + std::to_string(i % 10);
  }
  text += '}';
  return text;
}

template <typename Parse>
void run(benchmark::State& state, const std::string& text, Parse parse) {
  for (auto _ : state) benchmark::DoNotOptimize(parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["names"] = static_cast<double>(state.range(0));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void reader(benchmark::State& state) {
  run(state, object_text(state.range(0)), [](const std::string& t) { return qm::json::parse(t); });
}
BENCHMARK(reader)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// As the page seam reads: no positions, each name checked against the others.
void reader_strict(benchmark::State& state) {
  run(state, object_text(state.range(0)), [](const std::string& t) { return qm::json::parse(t, qm::json::kStrictValue); });
}
BENCHMARK(reader_strict)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A whole page message whose arguments are the object, up to what the command's readers get.
void page_message(benchmark::State& state) {
  const std::string text =
      R"({"kind":"invoke","id":1,"command":"query_clips","args":)" + object_text(state.range(0)) + "}";
  run(state, text, [](const std::string& t) { return qm::app::parse_page_message(t); });
}
BENCHMARK(page_message)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void library_parse(benchmark::State& state) {
  run(state, object_text(state.range(0)), [](const std::string& t) { return nlohmann::json::parse(t); });
}
BENCHMARK(library_parse)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void library_parse_ordered(benchmark::State& state) {
  run(state, object_text(state.range(0)), [](const std::string& t) { return nlohmann::ordered_json::parse(t); });
}
BENCHMARK(library_parse_ordered)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
